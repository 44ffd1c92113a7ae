// The game's controls: the control table and FindControl, our binding files loaded in their
// order (general, mouse, user, mouse), a missing general or user file, saving and loading the
// user's bindings, re-binding with its refusals and swaps (keys pressed through the window's
// event path), and the display texts of a binding.
#include "game/shell/Input.h"

#include "engine/input/InputTestSupport.h"

#include "engine/data/FileSystem.h"
#include "engine/data/TextTable.h"
#include "engine/render/TextLayout.h"
#include "engine/system/Log.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

namespace {

// The project's own data folder. Tests copy files out of it or load text tables straight from it,
// but the data root is set to the scratch folder, so saved bindings do not land here.
const std::string g_data = std::string(BRANNOC_SOURCE_DIR) + "/data";

// Gives each test a scratch data root holding the two binding files and an empty profile folder
// for account 7. The tests then add, break or delete files there and watch what the controls make
// of them. SetUp stops short of calling Initialise: each test does that itself, since some must
// change the files first.
class InputTest : public inputtest::InputFixture {
protected:
    void SetUp() override
    {
        InputFixture::SetUp();
        // The process id keeps test processes running side by side apart. Tests within one process
        // get the same path, so whatever an interrupted run left there is deleted before the
        // folders are made.
        root = std::filesystem::temp_directory_path() / ("brannoc-input-" + std::to_string(getpid()));
        std::filesystem::remove_all(root);
        std::filesystem::create_directories(root / "PROFILES" / "7");
        qv_ScriptLog_SetPath((root / "SCRIPT_LOG.TXT").c_str());
        // Only these two files are copied. With no user file and no groupings file at the start,
        // the tests can check the missing-file cases before writing their own.
        for (const char* name : {"Controls_general.txt", "controls_mouse.txt"})
            std::filesystem::copy_file(g_data + "/" + name, root / name);
        qv_FileSystem_SetDataRoot(root.string());
        // Account 7 must match the folder made above and the "7_Controls.txt" name the tests read
        // and write.
        input.SetAccountHook([] { return 7u; });
        input.SetProfileFolderHook([this](uint32_t account) { return (root / "PROFILES" / std::to_string(account)).string() + "/"; });
    }
    void TearDown() override
    {
        // The data root outlives the fixture, so it is pointed back at "data" before the scratch
        // folder it named is deleted.
        qv_FileSystem_SetDataRoot("data");
        std::filesystem::remove_all(root);
        InputFixture::TearDown();
    }
    // Replaces the whole file. Binary mode keeps the bytes exactly as given, and the temporary
    // stream closes at the end of the statement, so the text is on disk before the next load reads
    // it.
    void Write(const std::filesystem::path& path, const std::string& text) { std::ofstream(path, std::ios::binary) << text; }
    // Sends the key down through the window's event handler and runs one frame, so its effect can
    // be checked straight after. The key stays held until Release sends the matching event.
    void Press(SDL_Scancode key)
    {
        qv_Window_HandleEvent(KeyEvent(key, true));
        inputtest::Frame(clock, 16);
    }
    void Release(SDL_Scancode key)
    {
        qv_Window_HandleEvent(KeyEvent(key, false));
        inputtest::Frame(clock, 16);
    }
    // An empty slot comes back as null, which a std::string cannot be built from, so it is turned
    // into "". An out-of-range control or slot therefore looks the same as an empty one here;
    // tests that care about null call GetBindingName directly.
    std::string Binding(int32_t control, int32_t slot)
    {
        const char* name = input.GetBindingName(control, slot);
        return name ? name : "";
    }
    int32_t Id(const char* controlName) { return input.FindControl(controlName); }

    std::filesystem::path root;
    // gtest builds a new fixture for each test, so no bindings or hooks set on this object carry
    // over from one test to the next.
    CInput input;
};

TEST_F(InputTest, TheControlTable)
{
    ASSERT_EQ(input.Initialise(), 0);
    EXPECT_EQ(CInput::Get(), &input);
    // The ids are pinned as numbers, so a control inserted or moved in the table shows up here as
    // a shifted id.
    const struct {
        const char* name;
        int32_t id;
    } cases[] = {
        {"CONTROL_QUIT", 0},
        {"CONTROL_START_BUTTON", 1},
        {"CONTROL_TOGGLE_MOUSE_CAM", 91},
        {"CONTROL_MB_UP", 111},
        {"CONTROL_MB_FINISH_SELECTION", 120},
        {"CONTROL_MB_MWHEEL_DOWN", 122},
        {"CONTROL_FLOW_MORE_INFO_PAGE_UP", 143},
        {"CONTROL_MB_VIEW_CARD", 226},
        {"CONTROL_FLOW_SKIP_BLOCKING", 233},
        {"control_quit", -1}, // case-sensitive
        {"QUIT", -1},         // the short name is not a control name
        {"CONTROL_QUIT ", -1},
        {"", -1},
    };
    for (const auto& c : cases)
        EXPECT_EQ(input.FindControl(c.name), c.id) << c.name;
    EXPECT_EQ(input.FindControl(nullptr), -1);
    // Goes from id to name and back. If two controls shared a name, FindControl could give only
    // one id for it, and the other index would fail.
    for (int32_t i = 0; i < CInput::CONTROL_COUNT; ++i) {
        ASSERT_NE(input.GetControlName(i), nullptr) << i;
        EXPECT_EQ(input.FindControl(input.GetControlName(i)), i) << "every name is unique: " << i;
    }
    // 234 is one past 233, the highest id in the cases above.
    EXPECT_EQ(input.GetControlName(234), nullptr);
    EXPECT_EQ(input.GetBindingName(234, 0), nullptr);
    EXPECT_EQ(input.GetBindingName(111, 6), nullptr);
}

TEST_F(InputTest, FilesLoadInTheirOrder)
{
    ASSERT_EQ(input.Initialise(), 0);
    const int32_t up = Id("CONTROL_MB_UP"), wheel = Id("CONTROL_MB_MWHEEL_UP"), quit = Id("CONTROL_QUIT");
    // A slot holds one whole binding: MB_UP has a key in slot 0 and a pad button in slot 1, while
    // the two keys of a combination share one slot, joined by a comma.
    EXPECT_EQ(Binding(up, 0), "PC_UP");
    EXPECT_EQ(Binding(up, 1), "DPAD_UP");
    EXPECT_EQ(Binding(quit, 0), "PC_LALT,PC_F4");
    EXPECT_EQ(Binding(wheel, 0), "PC_MOUSE_WHEEL_UP") << "the mouse file applied";

    // No user file: the defaults stay.
    input.LoadUserBindings();
    EXPECT_EQ(Binding(up, 0), "PC_UP");

    // A user file that names none of our controls (here cut to nothing, then garbage) keeps the
    // defaults, mouse mappings included.
    for (const char* broken : {"", "\x01\x02garbage without sections\n", "[MB_U"}) {
        Write(root / "PROFILES" / "7" / "7_Controls.txt", broken);
        input.LoadUserBindings();
        EXPECT_EQ(Binding(up, 0), "PC_UP");
        EXPECT_EQ(Binding(wheel, 0), "PC_MOUSE_WHEEL_UP");
    }

    // A user file re-binds MB_UP and tries to take the wheel; the mouse file wins again.
    Write(root / "PROFILES" / "7" / "7_Controls.txt", "[MB_UP]\nPC_I\n[MB_MWHEEL_UP]\nPC_PAGE_UP\n");
    // Section names in the file leave out the "CONTROL_" prefix, so [MB_UP] sets CONTROL_MB_UP.
    input.LoadUserBindings();
    EXPECT_EQ(Binding(up, 0), "PC_I");
    // The user's section lists one binding, and the default DPAD_UP in slot 1 is gone: a section
    // replaces all of a control's bindings and does not merge with them.
    EXPECT_EQ(Binding(up, 1), "");
    EXPECT_EQ(Binding(wheel, 0), "PC_MOUSE_WHEEL_UP");
    EXPECT_EQ(qv_Control_IsTriggered(up, 0), 0);
}

TEST_F(InputTest, AMissingGeneralFileGivesTwenty)
{
    // The mouse file stays in place, so the result below comes from the general file alone.
    std::filesystem::remove(root / "Controls_general.txt");
    EXPECT_EQ(input.Initialise(), CInput::RESULT_NO_DEFAULTS);
    EXPECT_EQ(input.FindControl("CONTROL_MB_UP"), 111) << "the table is filled all the same";
    EXPECT_EQ(input.GetBindingName(111, 0), nullptr);
}

TEST_F(InputTest, SaveThenLoadGivesTheSameBindings)
{
    ASSERT_EQ(input.Initialise(), 0);
    // A combination is used so that the comma-joined form has to survive the trip through the file
    // too.
    ASSERT_TRUE(input.ProcessKeyBinding(Id("CONTROL_MB_CONFIRM"), "PC_LCONTROL,PC_J"));
    ASSERT_EQ(input.SaveUserBindings(), 0);
    // Holds copies of every slot, empty ones as "", to compare with after the second object has
    // loaded the file.
    std::array<std::array<std::string, CInput::BINDING_SLOTS>, CInput::CONTROL_COUNT> saved;
    for (int32_t c = 0; c < CInput::CONTROL_COUNT; ++c)
        for (int32_t s = 0; s < CInput::BINDING_SLOTS; ++s)
            saved[size_t(c)][size_t(s)] = Binding(c, s);
    ASSERT_TRUE(std::filesystem::exists(root / "PROFILES" / "7" / "7_Controls.txt"));

    // A second object that starts from the files. The check that it first shows PC_RETURN matters:
    // it proves the later match comes from loading the saved file and not from bindings left over
    // from the first object.
    CInput fresh;
    fresh.SetAccountHook([] { return 7u; });
    fresh.SetProfileFolderHook([this](uint32_t account) { return (root / "PROFILES" / std::to_string(account)).string() + "/"; });
    ASSERT_EQ(fresh.Initialise(), 0);
    EXPECT_EQ(std::string(fresh.GetBindingName(Id("CONTROL_MB_CONFIRM"), 0)), "PC_RETURN") << "the defaults first";
    fresh.LoadUserBindings();
    for (int32_t c = 0; c < CInput::CONTROL_COUNT; ++c)
        for (int32_t s = 0; s < CInput::BINDING_SLOTS; ++s) {
            const char* name = fresh.GetBindingName(c, s);
            EXPECT_EQ(name ? name : "", saved[size_t(c)][size_t(s)]) << fresh.GetControlName(c) << " " << s;
        }

    // Reset to defaults writes the user's file again from the general one.
    fresh.LoadGeneralBindings();
    EXPECT_EQ(std::string(fresh.GetBindingName(Id("CONTROL_MB_CONFIRM"), 0)), "PC_RETURN");
    std::ifstream in(root / "PROFILES" / "7" / "7_Controls.txt");
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_EQ(text.find("PC_J"), std::string::npos);
}

TEST_F(InputTest, ReBinding)
{
    ASSERT_EQ(input.Initialise(), 0);
    // Controls our file binds to a key and a pad button each (the menus' left and right).
    const int32_t left = Id("CONTROL_FRONTEND_LEFT"), right = Id("CONTROL_FRONTEND_RIGHT"), up = Id("CONTROL_GAME_UP");
    CInput::ReBindState state;
    state.groups = {{"MOVE_LEFT", {left}}, {"MOVE_RIGHT", {right}}, {"MOVE_UP", {up, Id("CONTROL_FRONTEND_UP")}}};
    // Runs one attempt from a clean state. ProcessKeyBindings reports through the same fields: a
    // refusal sets refused and leaves waiting on, so another key can be tried, while an accepted
    // key clears waiting. It has to run while the key is down, hence the release comes last.
    auto rebind = [&](const char* group, SDL_Scancode key) {
        state.group = group;
        state.waiting = true;
        state.refused = false;
        Press(key);
        input.ProcessKeyBindings(state);
        Release(key);
    };
    // The cases build on each other, so their order matters. MOVE_LEFT goes from PC_LEFT to PC_J,
    // then asks for PC_RIGHT, which MOVE_RIGHT holds; the two trade, leaving left on PC_RIGHT and
    // right on PC_J.
    const struct {
        const char* what;
        const char* group;
        SDL_Scancode key;
        bool refused, waiting;
        int32_t control;
        const char* after;
    } cases[] = {
        {"a reserved key", "MOVE_LEFT", SDL_SCANCODE_LGUI, true, true, left, "PC_LEFT"},
        {"the key the group already has", "MOVE_LEFT", SDL_SCANCODE_LEFT, true, true, left, "PC_LEFT"},
        {"a free key", "MOVE_LEFT", SDL_SCANCODE_J, false, false, left, "PC_J"},
        {"another group's key swaps", "MOVE_LEFT", SDL_SCANCODE_RIGHT, false, false, left, "PC_RIGHT"},
        {"every control of the group", "MOVE_UP", SDL_SCANCODE_K, false, false, Id("CONTROL_FRONTEND_UP"), "PC_K"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        rebind(c.group, c.key);
        EXPECT_EQ(state.refused, c.refused);
        EXPECT_EQ(state.waiting, c.waiting);
        EXPECT_EQ(Binding(c.control, 0), c.after);
    }
    EXPECT_EQ(Binding(right, 0), "PC_J") << "the swapped group took the re-bound group's old key";
    EXPECT_EQ(Binding(left, 1), "DPAD_LEFT") << "pad bindings are left alone";

    // Saved after each accepted re-binding.
    std::ifstream in(root / "PROFILES" / "7" / "7_Controls.txt");
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // FRONTEND_UP is the second control of MOVE_UP, so this also shows that the whole group was
    // written, not just its first control.
    EXPECT_NE(text.find("[FRONTEND_UP]\nPC_K"), std::string::npos) << text;

    // Not waiting: nothing happens.
    state.waiting = false;
    Press(SDL_SCANCODE_L);
    input.ProcessKeyBindings(state);
    Release(SDL_SCANCODE_L);
    EXPECT_EQ(Binding(left, 0), "PC_RIGHT");

    // The re-bound key works.
    Press(SDL_SCANCODE_RIGHT);
    // After the swap the right arrow drives the left control. The check comes before Release,
    // which runs another frame, and a trigger lasts only one update.
    EXPECT_NE(qv_Control_IsTriggered(left, -1), 0);
    Release(SDL_SCANCODE_RIGHT);
}

TEST_F(InputTest, ReservedKeysAndKeyboardSlots)
{
    for (const char* key : {"PC_CAPS_LOCK", "PC_NUM_LOCK", "PC_SCROLL_LOCK", "PC_SYSRQ", "PC_LWIN", "PC_RWIN", "PC_APPS", "pc_lwin"})
        EXPECT_TRUE(CInput::IsReservedKey(key)) << key;
    // The whole name has to match: PC_NUMPAD_NUM_LOCK is free although PC_NUM_LOCK is reserved.
    // Case does not count, as "pc_lwin" above shows, unlike in FindControl.
    for (const char* key : {"PC_A", "PC_NUMPAD_NUM_LOCK", "BUT_A", "PC_NOT_A_KEY", ""})
        EXPECT_FALSE(CInput::IsReservedKey(key)) << key;
    EXPECT_FALSE(CInput::IsReservedKey(nullptr));

    ASSERT_EQ(input.Initialise(), 0);
    EXPECT_EQ(input.PcSlot(Id("CONTROL_MB_UP")), 0);
    EXPECT_EQ(input.PcSlot(Id("CONTROL_PUSH_TO_TALK")), 0) << "no binding: the first empty slot";
    // Binds by name with no key press, into the slot PcSlot gives. A refused name, as below,
    // leaves the old binding in place.
    EXPECT_TRUE(input.ProcessKeyBinding(Id("CONTROL_PUSH_TO_TALK"), "PC_T"));
    EXPECT_EQ(Binding(Id("CONTROL_PUSH_TO_TALK"), 0), "PC_T");
    EXPECT_FALSE(input.ProcessKeyBinding(Id("CONTROL_MB_UP"), "PC_NOT_A_KEY")) << "an unknown name is refused";
    EXPECT_EQ(Binding(Id("CONTROL_MB_UP"), 0), "PC_UP");
}

TEST_F(InputTest, DisplayTexts)
{
    qv_TextTable_Create();
    ASSERT_EQ(qv_XML_LoadTable((g_data + "/Data_Core/Text_Resident/BRANNOC_KEYS.xml").c_str()), 0);
    ASSERT_EQ(input.Initialise(), 0);
    const struct {
        const char* control;
        const wchar_t* text;
    } cases[] = {
        {"CONTROL_MB_UP", L"Up arrow"},                  // a name without its "PC_"
        {"CONTROL_QUIT", L"Alt+F4"},                     // a combination
        {"CONTROL_MB_CONFIRM", L"Enter"},                // the key's "_GENERIC" form
        {"CONTROL_MB_CONFIRM_SELECTION", L"Ctrl+Enter"}, // combinations take the plain names
        {"CONTROL_PUSH_TO_TALK", L""},                   // no binding
    };
    std::wstring text;
    for (const auto& c : cases) {
        input.GetControlDisplayText(input.FindControl(c.control), 0, text);
        EXPECT_EQ(text, c.text) << c.control;
    }
    // Every binding of our files has a name to show.
    for (int32_t control = 0; control < CInput::CONTROL_COUNT; ++control)
        for (int32_t slot = 0; slot < CInput::BINDING_SLOTS; ++slot) {
            const char* binding = input.GetBindingName(control, slot);
            if (binding == nullptr)
                continue;
            std::string names = binding;
            // Splits the binding at its commas. For "PC_LALT,PC_F4", 13 characters long, the first
            // part ends at 7 and the next starts at 8; no further comma is found, so the end is
            // clamped to 13, and start becomes 14, which ends the loop.
            for (size_t start = 0; start <= names.size();) {
                const size_t comma = std::min(names.find(',', start), names.size());
                std::string key = names.substr(start, comma - start);
                // Only the "PC_" prefix is dropped; pad names such as DPAD_UP are looked up whole.
                if (key.rfind("PC_", 0) == 0)
                    key = key.substr(3);
                EXPECT_TRUE(qv_TextTable_ContainsNarrowKey(key.c_str())) << key;
                start = comma + 1;
            }
        }
    qv_TextTable_Destroy();
}

TEST_F(InputTest, ControlGroupingsByControlOrShortName)
{
    ASSERT_EQ(input.Initialise(), 0);
    EXPECT_TRUE(input.LoadControlGroupings().empty()) << "no file, no groups";
    std::filesystem::create_directories(root / "Configs");
    // Mixes a short name with a full control name in one group, and puts the group that resolves
    // to nothing in the middle, so the check on groups[1] shows that the later group moves up.
    Write(root / "Configs" / "Controls_groupings.txt", "[MOVE_UP]\nFRONTEND_UP\nCONTROL_MB_UP\n\n[NOTHING]\nNOT_A_CONTROL\n\n[ACCEPT]\nFRONTEND_SELECT\n");
    const std::vector<CInput::ControlGroup> groups = input.LoadControlGroupings();
    ASSERT_EQ(groups.size(), 2u) << "a group naming no control is dropped";
    EXPECT_EQ(groups[0].name, "MOVE_UP");
    EXPECT_EQ(groups[0].controls, (std::vector<int32_t>{Id("CONTROL_FRONTEND_UP"), Id("CONTROL_MB_UP")}));
    EXPECT_EQ(groups[1].name, "ACCEPT");
    EXPECT_EQ(groups[1].controls, (std::vector<int32_t>{Id("CONTROL_FRONTEND_SELECT")}));
    // Our shipped file: its ACCEPT group names the menu system's FRONTEND_ACCEPT, which the
    // game's table does not hold; the other groups load.
    std::filesystem::copy_file(g_data + "/Menus/Configs/Controls_groupings.txt", root / "Configs" / "Controls_groupings.txt",
                               std::filesystem::copy_options::overwrite_existing);
    const auto shipped = input.LoadControlGroupings();
    ASSERT_EQ(shipped.size(), 3u);
    EXPECT_EQ(shipped[2].name, "BACK");
    for (const auto& g : shipped)
        for (int32_t c : g.controls)
            EXPECT_GE(c, 0) << g.name;
}

TEST_F(InputTest, TheMenusInputRecordsTheSeatsDeviceKind)
{
    ASSERT_EQ(input.Initialise(), 0);
    input.AssignDefaultDevices();
    bool active = false;
    input.SetInputActiveHook([&] { return active; });
    input.Update();
    EXPECT_EQ(input.SeatDeviceKind(0), -1) << "no input seen by the menus";
    active = true;
    // The hook is asked again on each Update, so flipping the captured flag is enough. Until then
    // the seat had a device assigned but none recorded.
    input.Update();
    EXPECT_EQ(input.SeatDeviceKind(0), QV_DEVICE_KEYBOARD);
    EXPECT_EQ(input.SeatDeviceKind(16), -1);
}

TEST_F(InputTest, ControlMarkersInDisplayTexts)
{
    qv_TextTable_Create();
    ASSERT_EQ(qv_XML_LoadTable((g_data + "/Data_Core/Text_Resident/BRANNOC_KEYS.xml").c_str()), 0);
    ASSERT_EQ(input.Initialise(), 0);
    // A marker is replaced only if it is closed, names a known control and that control has a
    // binding; otherwise the text stays as written, brackets included.
    const struct {
        const wchar_t* text;
        int32_t variant;
        const wchar_t* shown;
    } cases[] = {
        {L"Press [CONTROL_MB_CONFIRM] to go on", 0, L"Press Enter to go on"},
        {L"[CONTROL_MB_UP] or [CONTROL_MB_DOWN]", 0, L"Up arrow or Down arrow"},
        {L"[CONTROL_NOT_A_CONTROL] stays", 0, L"[CONTROL_NOT_A_CONTROL] stays"},
        {L"[CONTROL_PUSH_TO_TALK] has no key", 0, L"[CONTROL_PUSH_TO_TALK] has no key"},
        {L"unclosed [CONTROL_MB_UP", 0, L"unclosed [CONTROL_MB_UP"},
    };
    for (const auto& c : cases) {
        std::wstring text = c.text;
        input.ReplaceControlsInString(text, 0, c.variant);
        EXPECT_EQ(text, c.shown);
    }
    // Initialise installed it as the text layer's hook; the pad variant names the pad's button.
    ASSERT_NE(qv_Text_ControlMarkerHook(), nullptr);
    std::wstring pad = L"[CONTROL_MB_CONFIRM]";
    qv_Text_ControlMarkerHook()(pad, 0, 1);
    EXPECT_NE(pad, L"[CONTROL_MB_CONFIRM]");
    EXPECT_NE(pad, L"Enter");
    // The hook belongs to the text layer, not to this object, so it is taken off before the text
    // table is destroyed.
    qv_Text_SetControlMarkerHook(nullptr);
    qv_TextTable_Destroy();
}

} // namespace
