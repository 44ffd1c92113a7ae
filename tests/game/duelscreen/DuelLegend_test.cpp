// The duel's legend over our shipped bindings, loaded as the game loads them (the duel's controls
// file, the menus', the mouse's over both) with our texts: every control the seat passes can show,
// for each device, reads as "<the binding's real key, click or button>: <its text>", never a raw
// name; the mouse's clicks come from the mouse's file.
#include "game/gfx/controller/ControlPrompts.h"
#include "game/gfx/controller/PlayerController.h"
#include "game/shell/Game.h"

#include "engine/data/TextTable.h"
#include "engine/input/ControlMappings.h"
#include "engine/input/InputTestSupport.h"
#include "engine/system/Utf.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

namespace {

using GFX::ControlPrompts;
namespace Control = GFX::Control;

// A file that cannot be opened gives an empty string and no failure here. For a controls file that
// means no sections, which the tests then notice as missing bindings.
std::string LegendFileText(const std::string& path)
{
    // Binary mode keeps the bytes as they are in the file, so the carriage return of a CRLF line
    // is still there and has to be trimmed by whoever splits the text into lines.
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// A controls file's combinations by section, each its inputs in order.
std::map<std::string, std::vector<std::vector<std::string>>> LegendFileSections(const std::string& path)
{
    std::map<std::string, std::vector<std::vector<std::string>>> out;
    std::istringstream lines(LegendFileText(path));
    std::string section;
    for (std::string line; std::getline(lines, line);) {
        // On a line of blanks only, find_first_not_of gives npos and the whole line goes. The next
        // erase then starts at npos + 1, which wraps to 0, so an empty line stays empty and is
        // skipped below.
        line.erase(0, line.find_first_not_of(" \t\r"));
        line.erase(line.find_last_not_of(" \t\r") + 1);
        if (line.empty() || line.rfind("//", 0) == 0) continue;
        if (line.front() == '[') {
            // Takes what stands between the brackets: "[FLOW_PLAY]" has 11 characters, so 9 are
            // taken from index 1. Bound looks sections up by this name, so it has to equal what
            // qv_Control_ControlName gives.
            section = line.substr(1, line.size() - 2);
            continue;
        }
        std::vector<std::string> inputs;
        std::stringstream parts(line);
        // "PC_LCONTROL,PC_A" becomes two inputs in that order, which WordsOf keeps when it joins
        // them. Blanks around a comma would stay part of the input.
        for (std::string input; std::getline(parts, input, ',');) inputs.push_back(input);
        // A section gets its entry only with its first combination, so a header with nothing under
        // it is absent from the map. A section that appears twice gathers the combinations of
        // both.
        out[section].push_back(inputs);
    }
    return out;
}

// The mouse's inputs share the PC_ prefix with the keys, so they have to be ruled out by their
// longer prefix: PC_A is a key, PC_MOUSE_LEFT is not, and BUT_A is neither key nor click.
bool IsKey(const std::string& input) { return input.rfind("PC_", 0) == 0 && input.rfind("PC_MOUSE_", 0) != 0; }
bool IsClick(const std::string& input) { return input.rfind("PC_MOUSE_", 0) == 0; }

// The words a person reads for each combination of one kind ("Ctrl+A").
std::set<std::wstring> WordsOf(const std::vector<std::vector<std::string>>& combinations, bool (*kind)(const std::string&))
{
    std::set<std::wstring> out;
    for (const auto& inputs : combinations) {
        // A combination counts only if all its inputs are of the one kind. A key held with a mouse
        // button is therefore in neither the keys' words nor the clicks'.
        if (!std::all_of(inputs.begin(), inputs.end(), kind)) continue;
        std::wstring words;
        // The words come from the same KeyName the prompts offer, so a set built here shows
        // whether the right binding was named, not whether a key is well worded. The literal lines
        // of the last test cover the wording.
        for (const std::string& input : inputs) words += (words.empty() ? L"" : L"+") + ControlPrompts::KeyName(input);
        // Combinations that read alike fall together in the set, whose order is not the file's.
        // Callers can ask only whether a wording is among them.
        out.insert(words);
    }
    return out;
}

// The pad's buttons the legend names, by the binding's input.
// Every button and direction has its line (the shoulders, triggers, stick presses and
// directions too).
const std::map<std::string, std::wstring> BUTTONS = {
    {"BUT_A", L"A"},
    {"BUT_B", L"B"},
    {"BUT_D", L"X"},
    {"BUT_C", L"Y"},
    {"R2", L"RT"},
    {"R1", L"RB"},
    {"SELECT", L"BACK"},
    {"L1", L"LB"},
    {"L2", L"LT"},
    {"START", L"Start"},
    {"LSTICK_PRESSED", L"Left stick press"},
    {"RSTICK_PRESSED", L"Right stick press"},
    {"DPAD_UP", L"D-pad up"},
    {"DPAD_DOWN", L"D-pad down"},
    {"DPAD_LEFT", L"D-pad left"},
    {"DPAD_RIGHT", L"D-pad right"},
    {"LSTICK_UP", L"Left stick up"},
    {"LSTICK_DOWN", L"Left stick down"},
    {"LSTICK_LEFT", L"Left stick left"},
    {"LSTICK_RIGHT", L"Left stick right"},
    {"RSTICK_UP", L"Right stick up"},
    {"RSTICK_DOWN", L"Right stick down"},
    {"RSTICK_LEFT", L"Right stick left"},
    {"RSTICK_RIGHT", L"Right stick right"},
};

// The shipped files are read by two routes: the game's own loader feeds the prompts, and the plain
// parser above feeds the expectations. A test compares the two, so a fault in the loader cannot
// hide in the expected values.
class DuelLegend : public inputtest::InputFixture {
protected:
    void SetUp() override
    {
        InputFixture::SetUp();
        std::string error;
        ASSERT_TRUE(CGame::LoadControlFiles(std::string(BRANNOC_SOURCE_DIR) + "/data", error)) << error;
        const std::string texts = LegendFileText(std::string(BRANNOC_SOURCE_DIR) + "/data/Data_Core/TEXT_DUELTIME/BRANNOC_CORE.xml");
        ASSERT_EQ(qv_TextTable_LoadBuffer(qv_TextTable_Create(), texts.data(), texts.size(), "BRANNOC_CORE"), 0);
        prompts.BuildButtonGlyphs(0);
        // The first test shows controls that have no text, which the prompts report. Those reports
        // are expected here and are dropped.
        prompts.SetReport([](const std::string&) {});
        duel = LegendFileSections(std::string(BRANNOC_SOURCE_DIR) + "/data/Controls_general.txt");
        mouse = LegendFileSections(std::string(BRANNOC_SOURCE_DIR) + "/data/controls_mouse.txt");
    }
    void TearDown() override
    {
        qv_TextTable_Destroy();
        InputFixture::TearDown();
    }
    // The legend's lines of one frame that shows these controls.
    // Each control with the mouse control that does it there (-1: its own pairing).
    std::vector<std::wstring> Frame(const std::vector<std::pair<int32_t, int32_t>>& controls)
    {
        // The prompts outlive a call, so the first of the two passes lets what an earlier call
        // showed expire. The lines are read in the second pass, when only these controls are left.
        prompts.Expire(false);
        for (const auto& [control, mouseControl] : controls) prompts.Show(0, control, mouseControl);
        prompts.Expire(true);
        prompts.Expire(false);
        for (const auto& [control, mouseControl] : controls) prompts.Show(0, control, mouseControl);
        std::vector<std::wstring> lines;
        prompts.Lines(lines);
        prompts.Expire(true);
        return lines;
    }
    std::wstring TextOf(int32_t control) const
    {
        // The table's key is the control's name behind a prefix, as in CONTROL_FLOW_PLAY. Asking
        // whether the key is there first makes a missing text an empty string, which the first
        // test takes to mean that no line may appear.
        const std::string key = std::string("CONTROL_") + qv_Control_ControlName(control);
        return qv_TextTable_ContainsNarrow(key.c_str()) ? qv_TextTable_GetNarrow(key.c_str()) : std::wstring();
    }
    const std::vector<std::vector<std::string>>& Bound(const std::map<std::string, std::vector<std::vector<std::string>>>& file,
                                                       int32_t control) const
    {
        // Static because the function returns a reference: a local empty list would be gone by the
        // time the caller reads it.
        static const std::vector<std::vector<std::string>> none;
        const auto found = file.find(qv_Control_ControlName(control));
        return found == file.end() ? none : found->second;
    }
    ControlPrompts prompts;
    std::map<std::string, std::vector<std::vector<std::string>>> duel, mouse;
};

TEST_F(DuelLegend, EveryEntryNamesItsRealBindingForEachDevice)
{
    // Indexed by the device constants themselves, so the three devices of the loop must have
    // values from 0 to 2.
    size_t shown[3] = {0, 0, 0};
    for (const auto device : {ControlPrompts::DEVICE_KEYBOARD, ControlPrompts::DEVICE_MOUSE, ControlPrompts::DEVICE_PAD}) {
        prompts.SetDevice(device);
        SCOPED_TRACE(device == ControlPrompts::DEVICE_PAD ? "the pad" : device == ControlPrompts::DEVICE_MOUSE ? "the mouse"
                                                                                                               : "the keyboard");
        // Runs over the whole control table, not just the controls known to have prompts, so that
        // a control without a text or a binding is checked too: it must give no line.
        for (int32_t control = 0; control < ControlPrompts::CONTROL_COUNT; ++control) {
            SCOPED_TRACE(qv_Control_ControlName(control));
            const std::vector<std::wstring> lines = Frame({{control, -1}});
            const std::wstring text = TextOf(control);
            const std::set<std::wstring> keys = WordsOf(Bound(duel, control), IsKey);
            // A control may be done by a click that the mouse's file binds under another control's
            // name. A negative value means there is no such partner, otherwise the partner's
            // clicks are accepted beside the control's own.
            const int32_t paired = ControlPrompts::PairedMouseControl(control);
            std::set<std::wstring> clicks = WordsOf(Bound(mouse, control), IsClick);
            if (paired >= 0)
                for (const std::wstring& c : WordsOf(Bound(mouse, paired), IsClick)) clicks.insert(c);
            std::wstring button;
            // The first single input that BUTTONS knows wins, in file order. With PC_RETURN, BUT_A
            // and START bound in turn, the key is passed over and the result is "A". Combinations
            // of several inputs are not considered.
            for (const auto& inputs : Bound(duel, control))
                if (inputs.size() == 1 && BUTTONS.count(inputs[0]) && button.empty()) button = BUTTONS.at(inputs[0]);
            // What the device does it by, as the files bind it.
            std::set<std::wstring> expected;
            if (device == ControlPrompts::DEVICE_PAD) {
                if (!button.empty()) expected = {button};
            } else if (device == ControlPrompts::DEVICE_MOUSE && !clicks.empty()) {
                // Clicks come first for the mouse, but a control without any falls to the branch
                // below and is named by its keys, as in "Ctrl+A: Attack with all". The pad has no
                // such fallback: without a button it shows nothing.
                expected = clicks;
            } else {
                expected = keys;
            }
            if (text.empty() || expected.empty()) {
                EXPECT_TRUE(lines.empty()) << "a line with no text or no binding: " << (lines.empty() ? "" : qv_WStrToUtf8(lines[0]));
                continue;
            }
            // An assertion that ends the test, because the next line reads lines[0]. A control
            // bound in several ways still gets one line.
            ASSERT_EQ(lines.size(), 1u);
            const std::wstring& line = lines[0];
            ++shown[device];
            // These are pieces of raw names: PC_PAGE_UP must have become "Page Up", and no
            // underscore may be left on either side of the colon.
            for (const wchar_t* raw : {L"CONTROL", L"PC_", L"[", L"_"})
                EXPECT_EQ(line.find(raw), std::wstring::npos) << qv_WStrToUtf8(line);
            // The first ": " divides the line, so a text containing another stays whole. In
            // "Ctrl+A: Attack with all" it is found at 6, the words are the 6 characters before it
            // and the text starts at 8.
            const size_t colon = line.find(L": ");
            ASSERT_NE(colon, std::wstring::npos) << qv_WStrToUtf8(line);
            const std::wstring words = line.substr(0, colon);
            EXPECT_EQ(line.substr(colon + 2), text);
            EXPECT_NE(words, text) << "the line names itself: " << qv_WStrToUtf8(line);
            EXPECT_EQ(expected.count(words), 1u) << qv_WStrToUtf8(line) << " is not how the files bind it";
        }
    }
    // The files read: our texts and bindings give the prompts lines on every device.
    EXPECT_GT(shown[ControlPrompts::DEVICE_KEYBOARD], 25u);
    // A control with nothing expected and nothing shown passes the loop quietly, so these floors
    // make sure that enough lines were really compared. At least 26 are needed here.
    EXPECT_GT(shown[ControlPrompts::DEVICE_MOUSE], 25u);
    EXPECT_GT(shown[ControlPrompts::DEVICE_PAD], 15u);
}

// The lines the person meets, word for word: a hand card chosen and playable, the table's card,
// a message box's arrows (the mulligan's), for each device.
TEST_F(DuelLegend, TheHandTheTableAndABoxReadAsEachDeviceDoesThem)
{
    const struct {
        const char* situation;
        // The second number names the mouse control that does the action in that place. With -1,
        // FLOW_PLAY reads "Double-click: Play" for a hand card; with GAME_MOUSE_LEFT_CLICK_DOWN it
        // reads "Click: Play" for a table card. The keyboard's and pad's words stay the same.
        std::vector<std::pair<int32_t, int32_t>> controls;
        // Order counts in these lists. Keyboard and mouse lines follow the order shown, while the
        // pad's follow its buttons: zoom-in is shown first for the hand card, yet its stick line
        // comes last. Controls sharing a text give one line, so the four directions of a box
        // become "Arrows" or "D-pad".
        std::vector<std::wstring> keyboard, mouse, pad;
    } cases[] = {
        {"a playable hand card",
         {{Control::FLOW_ZOOM_IN, -1}, {Control::GAME_X, -1}, {Control::FLOW_PLAY, -1}},
         {L"Z: Zoom in", L"C: Options", L"Return: Play"},
         {L"Wheel up: Zoom in", L"Right-click: Options", L"Double-click: Play"},
         {L"A: Play", L"Right stick press: Options", L"Right stick up: Zoom in"}},
        {"a table card played by a click",
         {{Control::GAME_X, -1}, {Control::FLOW_PLAY, Control::GAME_MOUSE_LEFT_CLICK_DOWN}},
         {L"C: Options", L"Return: Play"},
         {L"Right-click: Options", L"Click: Play"},
         {L"A: Play", L"Right stick press: Options"}},
        {"a box's arrows",
         {{Control::MB_UP, -1}, {Control::MB_DOWN, -1}, {Control::MB_LEFT, -1}, {Control::MB_RIGHT, -1}},
         {L"Arrows: Move the choice"},
         {L"Arrows: Move the choice"},
         {L"D-pad: Move the choice"}},
        {"declaring attackers",
         {{Control::FLOW_CHOOSE_ATTACKER, -1}, {Control::FLOW_ATTACK_ALL, -1}},
         {L"A: Choose attacker", L"Ctrl+A: Attack with all"},
         {L"Click: Choose attacker", L"Ctrl+A: Attack with all"},
         {L"X: Choose attacker", L"RB: Attack with all"}},
        {"two withdraws of one text, one line",
         {{Control::FLOW_WITHDRAW_ATTACKER_A, -1}, {Control::FLOW_WITHDRAW_ATTACKER, -1}},
         {L"Shift+A: Withdraw attacker"},
         {L"Click: Withdraw attacker"},
         {L"B: Withdraw attacker"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.situation);
        // The device is set before Frame because the lines are worded for the device in force when
        // they are laid out. One set of prompts serves all the cases, so each comparison also
        // shows that nothing lingers from the device or situation before.
        prompts.SetDevice(ControlPrompts::DEVICE_KEYBOARD);
        EXPECT_EQ(Frame(c.controls), c.keyboard);
        prompts.SetDevice(ControlPrompts::DEVICE_MOUSE);
        EXPECT_EQ(Frame(c.controls), c.mouse);
        prompts.SetDevice(ControlPrompts::DEVICE_PAD);
        EXPECT_EQ(Frame(c.controls), c.pad);
    }
}

} // namespace
