// Control mappings from a fixture file: loading (with the lines that must be left out), the
// queries for one player, any player and the current controller, values, overrides, saving and
// the assignment of devices to players.
#include "InputTestSupport.h"

#include "engine/data/TextScript.h"
#include "engine/input/ControlMappings.h"
#include "engine/input/Mouse.h"
#include "engine/system/Log.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>

namespace {

using inputtest::Frame;

// A name's position here is its control number in the calls below, so the enum that follows must
// keep the same order. "QUIT" is number 1, which is why the line hook test expects "1:0:PC_ESC".
const std::vector<std::string> kControls = {"START_BUTTON", "QUIT", "ANY_KEY", "ANY_MOUSE", "MOVE_X",
                                            "ELEVEN", "LONG", "MENU_UP", "MISSING"};
enum { START,
       QUIT,
       ANY_KEY,
       ANY_MOUSE,
       MOVE_X,
       ELEVEN,
       LONG,
       MENU_UP,
       MISSING };

// A file that cannot be opened gives an empty string, which SetUp turns into a failure. Binary
// mode keeps the bytes as they are on disk.
std::string ReadFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// The size is passed along with the pointer, so a text with a zero byte inside is not cut short
// there. The tests close the script themselves after qv_Control_ApplyOverrides, but not after
// handing it to qv_Control_LoadMappings.
qvTextScript* OpenText(const std::string& text, const char* name)
{
    return qv_Script_OpenBuffer(text.data(), text.size(), name);
}

class ControlMappingsTest : public inputtest::InputFixture {
protected:
    // The process id in the name keeps test processes running side by side out of each other's log
    // and saved files.
    std::filesystem::path folder;

    void SetUp() override
    {
        InputFixture::SetUp();
        folder = std::filesystem::temp_directory_path() / ("brannoc-controls-" + std::to_string(getpid()));
        std::filesystem::create_directories(folder);
        // The log path has to be set before the mappings load, because the lines dropped while
        // loading are what the first test looks for in the log.
        qv_ScriptLog_SetPath((folder / "SCRIPT_LOG.TXT").c_str());
        std::string text = ReadFile(std::string(BRANNOC_SOURCE_DIR) + "/tests/engine/input/fixtures/controls_test.txt");
        ASSERT_FALSE(text.empty());
        // 16 is not a count of what was read: an empty text gives it too, and a null script gives
        // -1.
        ASSERT_EQ(qv_Control_LoadMappings(OpenText(text, "controls_test.txt"), kControls), 16);
    }
    void TearDown() override
    {
        InputFixture::TearDown();
        // The log is closed before its folder is removed, and the path is reset so that a later
        // test does not log into a folder that is gone.
        qv_ScriptLog_Close();
        qv_ScriptLog_SetPath(nullptr);
        std::filesystem::remove_all(folder);
    }
    // This only delivers the event. The tests run a Frame after it before they ask the mappings
    // about the key.
    void Key(SDL_Scancode s, bool down) { qv_Window_HandleEvent(KeyEvent(s, down)); }
    // Adds pad records after the keyboard and mouse and gives players their devices again.
    void AddPads(std::initializer_list<float> leftX)
    {
        qvInputDevice* t = qv_Input_Devices();
        for (float v : leftX) {
            // The count is returned by reference and doubles as the index of the next free record.
            // With keyboard and mouse at 0 and 1, the first pad becomes device 2, and the count
            // grows once the record is filled.
            qvInputDevice& d = t[qv_Input_DeviceCount()];
            d.type = QV_DEVICE_CONTROLLER;
            d.flags = QV_DEVICE_PRESENT;
            qv_Input_SetValue(d, QV_PAD_LSTICK_X, v);
            ++qv_Input_DeviceCount();
        }
        // Players hold device numbers from an earlier assignment, so the new records belong to
        // nobody until the devices are dealt out again.
        qv_Control_AssignDevices();
    }
};

TEST_F(ControlMappingsTest, LoadingLeavesOutOtherPlatformsUnknownNamesAndExtras)
{
    struct Case {
        int control;
        std::vector<std::string> combinations;
    };
    // Combinations keep their order from the file, and that order gives the index used in the
    // queries. ELEVEN ends with ten single keys and LONG with one combination of ten names.
    const Case cases[] = {
        {START, {"PC_RETURN", "PC_LCONTROL,PC_C", "BUT_A"}},
        {QUIT, {"PC_ESC"}},
        {ELEVEN, {"PC_1", "PC_2", "PC_3", "PC_4", "PC_5", "PC_6", "PC_7", "PC_8", "PC_9", "PC_0"}},
        {LONG, {"PC_A,PC_B,PC_C,PC_D,PC_E,PC_F,PC_G,PC_H,PC_I,PC_J"}},
        {MISSING, {}},
    };
    for (const Case& c : cases) {
        // Players 0, 7 and 15 stand for the first, a middle and the last valid slot: one load
        // fills them alike.
        for (int player : {0, 7, 15}) {
            // Asserted rather than expected, so the loop below does not ask for combinations
            // beyond the real count.
            ASSERT_EQ(qv_Control_CombinationCount(c.control, player), int(c.combinations.size())) << kControls[c.control];
            for (size_t k = 0; k < c.combinations.size(); ++k)
                EXPECT_EQ(qv_Control_CombinationText(c.control, player, int(k)), c.combinations[k]);
        }
    }
    // The last argument is the combination: number 1 of START is "PC_LCONTROL,PC_C", whose first
    // name is PC_LCONTROL.
    EXPECT_STREQ(qv_Control_FirstBindingName(START, 0, 1), "PC_LCONTROL");
    EXPECT_EQ(qv_Control_BindingCount(LONG, 0, 0), 10);
    // Each dropped line is logged with its file, line and name.
    qv_ScriptLog_Close();
    // Read only after the log is closed, so that buffered lines have reached the disk. TearDown
    // then closes it a second time.
    std::string log = ReadFile((folder / "SCRIPT_LOG.TXT").string());
    EXPECT_NE(log.find("controls_test.txt line 14: unknown input name \"PC_NOT_A_KEY\""), std::string::npos) << log;
    EXPECT_NE(log.find("controls_test.txt line 15: unknown input name \"NOPE\""), std::string::npos) << log;
}

TEST_F(ControlMappingsTest, ACombinationTriggersOnceAndIsDownWhileHeld)
{
    Key(SDL_SCANCODE_RETURN, true);
    Frame(clock, 16);
    EXPECT_EQ(qv_Control_IsTriggered(START, 0), 1);
    // Player -1 asks for any player. Asking again in the same frame still answers 1 here, unlike
    // the any-key control, whose press is used up by the first question.
    EXPECT_EQ(qv_Control_IsTriggered(START, -1), 1);
    // The last match is the index of the combination that fired: 0 for PC_RETURN here, 1 for the
    // control and C pair further down.
    EXPECT_EQ(qv_Control_LastMatch(START, 0), 0);
    for (int frame = 0; frame < 5; ++frame) {
        Frame(clock, 16);
        EXPECT_EQ(qv_Control_IsTriggered(START, -1), 0) << frame;
        EXPECT_EQ(qv_Control_IsDown(START, -1), 1) << frame;
    }
    Key(SDL_SCANCODE_RETURN, false);
    Frame(clock, 16);
    EXPECT_EQ(qv_Control_IsDown(START, -1), 0);

    // Left control first, then C: the press of C triggers the pair once.
    Key(SDL_SCANCODE_LCTRL, true);
    Frame(clock, 16);
    // Half of a pair triggers nothing; the combination needs both keys down.
    EXPECT_EQ(qv_Control_IsTriggered(START, 0), 0);
    Key(SDL_SCANCODE_C, true);
    Frame(clock, 16);
    EXPECT_EQ(qv_Control_IsTriggered(START, 0), 1);
    EXPECT_EQ(qv_Control_LastMatch(START, 0), 1);
    Frame(clock, 16);
    EXPECT_EQ(qv_Control_IsTriggered(START, 0), 0);
    EXPECT_EQ(qv_Control_IsDown(START, 0), 1);
    EXPECT_EQ(qv_Control_GetPlayerControllerKind(0), 0);
    EXPECT_EQ(qv_Control_GetLastPlayer(), 0);
    EXPECT_TRUE(qv_Control_IsPlayerUsed(0));
}

TEST_F(ControlMappingsTest, RepeatedFollowsTheKeysRepeat)
{
    Key(SDL_SCANCODE_UP, true);
    std::vector<int> repeats;
    for (int frame = 0; frame < 8; ++frame) {
        Frame(clock, 50);
        if (qv_Control_IsRepeated(MENU_UP, 0)) repeats.push_back(frame * 50);
    }
    // With frames of 50 ms, the press itself answers at 0, the first repeat comes in frame 4 (200
    // ms) and the next in frame 6 (300 ms). Eight frames end at 350 ms, before another could be
    // due.
    EXPECT_EQ(repeats, (std::vector<int>{0, 200, 300}));
}

TEST_F(ControlMappingsTest, AnyKeyAnswersOncePerPressAndBadPlayersAnswerNothing)
{
    Key(SDL_SCANCODE_G, true);
    Frame(clock, 16);
    EXPECT_EQ(qv_Control_IsTriggered(ANY_KEY, -1), 1);
    EXPECT_EQ(qv_Control_IsTriggered(ANY_KEY, -1), 0); // the same press, asked again
    Frame(clock, 16);
    EXPECT_EQ(qv_Control_IsTriggered(ANY_KEY, -1), 0);
    EXPECT_EQ(qv_Control_IsDown(ANY_KEY, 0), 1);
    Key(SDL_SCANCODE_H, true); // a second key while the first is held is not a new press
    Frame(clock, 16);
    EXPECT_EQ(qv_Control_IsTriggered(ANY_KEY, -1), 0);
    Key(SDL_SCANCODE_G, false);
    Key(SDL_SCANCODE_H, false);
    Frame(clock, 16);
    EXPECT_EQ(qv_Control_IsTriggered(ANY_KEY, -1), 0);
    qv_Window_HandleEvent([] {
        SDL_Event e{};
        e.type = SDL_MOUSEBUTTONDOWN;
        e.button.button = SDL_BUTTON_RIGHT;
        return e;
    }());
    Frame(clock, 16);
    EXPECT_NE(qv_Control_IsTriggered(ANY_MOUSE, -1), 0);
    EXPECT_EQ(qv_Control_IsTriggered(ANY_MOUSE, -1), 0);
    // 16 is the first number past the last player. -3 is used because -1 and -2 have meanings of
    // their own: any player and the current controller.
    for (int player : {16, -3, 100}) {
        EXPECT_EQ(qv_Control_IsTriggered(ANY_KEY, player), 0) << player;
        EXPECT_EQ(qv_Control_IsDown(ANY_MOUSE, player), 0) << player;
        EXPECT_EQ(qv_Control_IsRepeated(ANY_MOUSE, player), 0) << player;
        EXPECT_FLOAT_EQ(qv_Control_GetValue(MOVE_X, player), 0.0f) << player;
    }
    EXPECT_EQ(qv_Control_IsTriggered(-1, 0), 0);
    EXPECT_EQ(qv_Control_IsTriggered(int(kControls.size()), 0), 0);
}

// A slot is idle while none of its devices has anything down, pressed or repeating: a bound key,
// a key that only the any-key binding answers and a mouse button each make the keyboard's slot
// busy until let go; a slot out of range is idle.
TEST_F(ControlMappingsTest, AnInputSlotIsIdleWhileNothingOfItsDevicesIsDown)
{
    // One frame without input gives the idle check a known start before the first press.
    Frame(clock, 16);
    EXPECT_TRUE(qv_Control_IsPlayerIdle(0));
    const struct {
        const char* what;
        std::function<void(bool)> press;
    } inputs[] = {
        {"return", [this](bool down) { Key(SDL_SCANCODE_RETURN, down); }},
        {"G (any key only)", [this](bool down) { Key(SDL_SCANCODE_G, down); }},
        {"right button", [](bool down) {
             SDL_Event e{};
             e.type = down ? SDL_MOUSEBUTTONDOWN : SDL_MOUSEBUTTONUP;
             e.button.button = SDL_BUTTON_RIGHT;
             qv_Window_HandleEvent(e);
         }},
    };
    for (const auto& input : inputs) {
        SCOPED_TRACE(input.what);
        input.press(true);
        Frame(clock, 16);
        EXPECT_FALSE(qv_Control_IsPlayerIdle(0)) << "pressed";
        Frame(clock, 16);
        EXPECT_FALSE(qv_Control_IsPlayerIdle(0)) << "held";
        input.press(false);
        // A let-go key may still repeat or read pressed on its last frame: idle within a few.
        bool idle = false;
        // The loop stops at the first idle frame and allows five, so the exact frame on which the
        // release settles is not fixed by this test.
        for (int frame = 0; frame < 5 && !idle; ++frame) {
            Frame(clock, 16);
            idle = qv_Control_IsPlayerIdle(0);
        }
        EXPECT_TRUE(idle) << "let go";
    }
    // Here -1 does not mean any player: it is out of range like 16 and reads as idle.
    for (int player : {-1, 16, 100}) EXPECT_TRUE(qv_Control_IsPlayerIdle(player)) << player;
}

TEST_F(ControlMappingsTest, TheCurrentControllerIsTheFirstPlayerThatActed)
{
    // Clears the current controller, so the 0 found below must come from the triggered any-player
    // query.
    qv_Control_SetController(0, -1);
    Key(SDL_SCANCODE_ESCAPE, true);
    Frame(clock, 16);
    EXPECT_EQ(qv_Control_IsTriggered(QUIT, -1), 1);
    EXPECT_EQ(qv_Control_GetController(0), 0);
    // Player -2 stands for the current controller, which is now player 0.
    EXPECT_EQ(qv_Control_IsDown(QUIT, -2), 1);
    qv_Control_SetController(0, 5);
    // Escape is still held by player 0, but the current controller is player 5, so the answer
    // changes with no new input.
    EXPECT_EQ(qv_Control_IsDown(QUIT, -2), 0);
}

TEST_F(ControlMappingsTest, ValuesSumOverPlayersAndMouseAxesReadHalf)
{
    AddPads({0.7f, 0.7f});
    EXPECT_EQ(qv_Control_GetPlayerDevice(2, 1), 2);
    EXPECT_EQ(qv_Control_GetPlayerDevice(3, 1), 3);
    EXPECT_FLOAT_EQ(qv_Control_GetValue(MOVE_X, 2), 0.7f);
    // The two pads add up to 1.4, and the sum is limited to 1.
    EXPECT_FLOAT_EQ(qv_Control_GetValue(MOVE_X, -1), 1.0f);
    qvInputDevice& mouse = *qv_Input_CurrentMouse();
    qv_Input_SetValue(mouse, QV_MOUSE_X, 0.8f);
    // Zeroed first, so that the hold seen below can only come from reading the value.
    mouse.hold = 0;
    EXPECT_FLOAT_EQ(qv_Control_GetValue(MOVE_X, 1), 0.4f);
    EXPECT_EQ(mouse.hold, QV_MOUSE_HOLD_POLLS); // reading mouse-look holds the cursor
    // The largest magnitude of a player's combinations wins.
    qv_Input_SetValue(qv_Input_Devices()[2], QV_PAD_LSTICK_X, -0.9f);
    // The magnitude decides, but the sign is kept.
    EXPECT_FLOAT_EQ(qv_Control_GetValue(MOVE_X, 2), -0.9f);
}

TEST_F(ControlMappingsTest, OverridesReplacePlayerZerosCombinationsOnly)
{
    // The unknown section in the middle checks that its PC_A is dropped and that [QUIT] after it
    // is still read.
    const std::string text = "[START_BUTTON]\nPC_SPACE\nPC_LSHIFT,PC_S\n[NOT_A_CONTROL]\nPC_A\n[QUIT]\nPC_Q\n";
    qvTextScript* script = OpenText(text, "override.txt");
    qv_Control_ApplyOverrides(script);
    qv_Script_Close(script);
    EXPECT_EQ(qv_Control_CombinationCount(START, 0), 2);
    EXPECT_EQ(qv_Control_CombinationText(START, 0, 1), "PC_LSHIFT,PC_S");
    EXPECT_EQ(qv_Control_CombinationText(QUIT, 0, 0), "PC_Q");
    // Player 1 keeps the three combinations from the fixture file.
    EXPECT_EQ(qv_Control_CombinationCount(START, 1), 3);
    Key(SDL_SCANCODE_SPACE, true);
    Frame(clock, 16);
    EXPECT_EQ(qv_Control_IsTriggered(START, 0), 1);
    EXPECT_EQ(qv_Control_LoadMouseOverrides(), 20); // no "controls_mouse.txt" mounted
}

TEST_F(ControlMappingsTest, SavedMappingsLoadBackTheSame)
{
    // Overrides first, so the saved file differs from the fixture and a reload of the defaults
    // could not pass. The wheel name is a harder case because more than one row of the input table
    // carries it.
    const std::string text = "[MENU_UP]\nPC_W\nPC_MOUSE_WHEEL_UP\nPC_RCONTROL,PC_UP\n";
    qvTextScript* script = OpenText(text, "override.txt");
    qv_Control_ApplyOverrides(script);
    qv_Script_Close(script);
    std::string path = (folder / "user_controls.txt").string();
    ASSERT_EQ(qv_Control_SaveMappings(path.c_str(), 0), 0);
    // Copied out before the shutdown below, since the comparison needs the mappings as they were
    // when saved.
    std::vector<std::vector<std::string>> saved(kControls.size());
    for (size_t c = 0; c < kControls.size(); ++c)
        for (int k = 0; k < qv_Control_CombinationCount(int(c), 0); ++k) saved[c].push_back(qv_Control_CombinationText(int(c), 0, k));
    std::string file = ReadFile(path);
    EXPECT_NE(file.find("\n[MENU_UP]\nPC_W\nPC_MOUSE_WHEEL_UP\nPC_RCONTROL,PC_UP\n"), std::string::npos) << file;
    qv_Control_Shutdown();
    ASSERT_EQ(qv_Control_LoadMappings(OpenText(file, "user_controls.txt"), kControls), 16);
    for (size_t c = 0; c < kControls.size(); ++c) {
        ASSERT_EQ(qv_Control_CombinationCount(int(c), 0), int(saved[c].size())) << kControls[c];
        for (size_t k = 0; k < saved[c].size(); ++k) EXPECT_EQ(qv_Control_CombinationText(int(c), 0, int(k)), saved[c][k]);
    }
    // Saving does not create the missing folder; it reports failure with a non-zero result.
    EXPECT_NE(qv_Control_SaveMappings((folder / "no-such-folder" / "x.txt").c_str(), 0), 0);
}

TEST_F(ControlMappingsTest, DevicesGoToPlayersInTableOrder)
{
    AddPads({0.0f, 0.0f, 0.0f});
    struct Case {
        int player, kind, device;
    };
    // -1 means no such device. Players 0 and 1 share the keyboard (device 0), the mouse goes to
    // player 1 alone, and the three pads, devices 2 to 4, go to players 2 to 4. Player 5 finds no
    // pad left.
    const Case cases[] = {{0, 0, 0}, {0, 4, 0}, {0, 2, -1}, {1, 2, 1}, {1, 0, 0}, {1, 4, 0}, {2, 1, 2}, {2, 3, 2}, {3, 1, 3}, {4, 1, 4}, {5, 1, -1}, {16, 0, -1}, {2, 0, -1}};
    for (const Case& c : cases) EXPECT_EQ(qv_Control_GetPlayerDevice(c.player, c.kind), c.device) << c.player << " " << c.kind;
    EXPECT_TRUE(qv_Control_IsPlayerAssigned(1));
    EXPECT_TRUE(qv_Control_HasMouseDevice(1));
    EXPECT_TRUE(qv_Control_HasPadDevice(4));
    EXPECT_EQ(qv_Control_FindPlayerWithKind(1), 2);
    EXPECT_EQ(qv_Control_FindPlayerWithKind(0), 0);
    // The switch is followed by a new assignment. Keyboard, mouse and first pad then all belong to
    // player 0, and the second pad moves from player 3 to player 1.
    qv_Control_SetPerPlayerKeyboard(false);
    qv_Control_AssignDevices();
    EXPECT_EQ(qv_Control_GetPlayerDevice(0, 2), 1);
    EXPECT_EQ(qv_Control_GetPlayerDevice(0, 1), 2);
    EXPECT_EQ(qv_Control_GetPlayerDevice(1, 1), 3);
    EXPECT_EQ(qv_Control_FindPlayerWithKind(0), QV_PLAYER_NONE); // the keyboard's player also has the mouse
    // Turning the switch back does not move devices by itself: player 0 still has the mouse in the
    // checks below.
    qv_Control_SetPerPlayerKeyboard(true);
    qv_Control_UnsetPlayerDevice(0, 2, 7); // not its device: unchanged
    EXPECT_EQ(qv_Control_GetPlayerDevice(0, 2), 1);
    qv_Control_SetPlayerDevice(20, 0, 2); // ignored
    EXPECT_EQ(qv_Control_GetPlayerDevice(0, 2), 1);
}

TEST_F(ControlMappingsTest, FindPressedControlNamesTheFirstInputPressed)
{
    std::string name;
    int row = -1;
    Frame(clock, 16);
    EXPECT_FALSE(qv_Control_FindPressedControl(name, row));
    Key(SDL_SCANCODE_F5, true);
    Frame(clock, 16);
    ASSERT_TRUE(qv_Control_FindPressedControl(name, row));
    EXPECT_EQ(name, "PC_F5");
    int kind = -1;
    // Names are matched without regard to case. The result is the row in the input table, and the
    // kind comes back through the second argument.
    EXPECT_EQ(qv_Control_FindByName("pc_f5", kind), 63);
    EXPECT_EQ(kind, 0);
    EXPECT_EQ(qv_Control_FindByName("PC_MOUSE_WHEEL_UP", kind), 243); // the first row of the name
    EXPECT_EQ(kind, 4);
    EXPECT_EQ(qv_Control_FindByName("nothing", kind), -1);
}

TEST_F(ControlMappingsTest, TheLineHookSeesEveryCombinationRead)
{
    // Static, because a lambda passed as a plain function pointer cannot capture a local. It
    // outlives the test, so it is cleared before use.
    static std::vector<std::string> lines;
    lines.clear();
    qv_Control_InstallLineHook([](int control, int combination, const char* text) {
        lines.push_back(std::to_string(control) + ":" + std::to_string(combination) + ":" + text);
    });
    qv_Control_Shutdown();
    const std::string text = "[QUIT]\nPC_ESC\nXBOX_B\nPC_F4\n";
    ASSERT_EQ(qv_Control_LoadMappings(OpenText(text, "hook.txt"), kControls), 16);
    qv_Control_InstallLineHook(nullptr);
    // XBOX_B is dropped before it gets an index, so PC_F4 is combination 1 and not 2.
    EXPECT_EQ(lines, (std::vector<std::string>{"1:0:PC_ESC", "1:1:PC_F4"}));
    EXPECT_EQ(qv_Control_LoadMappings(nullptr, kControls), -1);
}

} // namespace

namespace {

// Mapping files are edited by players: whatever they hold loads without a crash and keeps what
// can be read.
TEST_F(ControlMappingsTest, HostileMappingFilesLoadWhatTheyCan)
{
    struct Case {
        const char* what;
        std::string text;
        int startCombinations;
    };
    // The zero byte case gives its length, 15 + 11 + 9 = 35, because a string built from the bare
    // literal would stop at the zero. The expected counts differ by case: after 5000 commas
    // PC_SPACE is not counted either, while after a name of 900 letters it is.
    const Case cases[] = {
        {"empty", "", 0},
        {"header without its bracket", "[START_BUTTON\nPC_RETURN\n", 0},
        {"a line of commas", "[START_BUTTON]\n" + std::string(5000, ',') + "\nPC_SPACE\n", 0},
        {"a name far too long", "[START_BUTTON]\n" + std::string(900, 'X') + "\nPC_SPACE\n", 1},
        {"zero bytes", std::string("[START_BUTTON]\nPC_\0RETURN\nPC_SPACE\n", 35), 1},
        {"a block ends the section", "[START_BUTTON]\n{\nPC_A\n}\n<TAG>\nPC_SPACE\n", 1},
        {"names with blanks", "[START_BUTTON]\n  PC_RETURN , PC_C  \n", 1},
        {"only other platforms", "[START_BUTTON]\nXBOX_A\nWII_A\nIOS_TAP\n", 0},
    };
    for (const Case& c : cases) {
        qv_Control_Shutdown();
        ASSERT_EQ(qv_Control_LoadMappings(OpenText(c.text, "hostile.txt"), kControls), 16) << c.what;
        EXPECT_EQ(qv_Control_CombinationCount(START, 0), c.startCombinations) << c.what;
        // No key is down, so a broken or empty mapping must not read as pressed.
        EXPECT_EQ(qv_Control_IsTriggered(START, -1), 0) << c.what;
        // The same text also goes through the override path. Nothing is checked after it; it has
        // to return and let the script close.
        qvTextScript* script = OpenText(c.text, "hostile-override.txt");
        qv_Control_ApplyOverrides(script);
        qv_Script_Close(script);
    }
    EXPECT_FALSE(qv_Control_SetCombination(START, 0, 2, nullptr, 0));
    const char* names[] = {"PC_A", nullptr};
    EXPECT_FALSE(qv_Control_SetCombination(START, 0, 2, names, 0)); // a missing name is unknown
    EXPECT_FALSE(qv_Control_SetCombination(START, -1, 1, names, 0));
    EXPECT_TRUE(qv_Control_SetCombination(START, 3, 1, names, 0));
    // The last case left START without combinations. Setting index 3 makes the count 4, so the
    // count follows the highest index set and includes the unset places 0 to 2.
    EXPECT_EQ(qv_Control_CombinationCount(START, 0), 4);
}

TEST_F(ControlMappingsTest, AForcedControlIsTheOnlyOneUntilTheForcedControlsAreReset)
{
    // Each row forces a control (or a number outside the table) and names what is forced after.
    struct Row {
        int control;
        std::vector<int> forced;
    };
    const Row rows[] = {{MENU_UP, {MENU_UP}}, {START, {START}}, {ELEVEN, {ELEVEN}}, {-1, {}}, {int(kControls.size()), {}}};
    for (const Row& row : rows) {
        // Despite its name, the call takes a control number. It replaces the control forced
        // before, and a number outside the table leaves none forced: the -1 row starts with ELEVEN
        // still forced.
        qv_Control_MarkDeviceUsed(row.control);
        std::vector<int> forced;
        for (size_t c = 0; c < qv_ForcedControls().size(); ++c)
            if (qv_ForcedControls()[c]) forced.push_back(int(c));
        EXPECT_EQ(forced, row.forced) << row.control;
        EXPECT_EQ(qv_ForcedControls().size(), kControls.size());
    }
    EXPECT_FALSE(qv_Control_TakeForcedControlsReset()) << "forcing raises no report";
    // The last rows left nothing forced, so QUIT is forced again to give the reset something to
    // clear.
    qv_Control_MarkDeviceUsed(QUIT);
    qv_Control_ResetForcedControls();
    EXPECT_FALSE(qv_Control_IsMarked(QUIT));
    EXPECT_TRUE(qv_Control_TakeForcedControlsReset());
    EXPECT_FALSE(qv_Control_TakeForcedControlsReset()) << "taken once";
}

} // namespace
