// The controls screen's rows ("controls" object) over the game's own input layer: the control
// table, our controls files and our front-end texts. Each row names its keys, mouse buttons and
// pad buttons as a person reads them; every control the files bind has its row; no row shows a
// raw input or control name. Then the options' controls screen over the shipped menu scripts:
// reached from the options by the keys, a row a control, and Back returns.
#include "game/frontend/ControlsCallBack.h"
#include "game/shell/Input.h"
#include "game/shell/ScreenObserver.h"

#include "tests/game/frontend/FrontEndTestHost.h"

#include "engine/data/FileSystem.h"
#include "engine/data/TextTable.h"
#include "engine/input/InputTestSupport.h"
#include "engine/system/Utf.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>

namespace {

std::string ReadText(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// Every section of a controls file that binds something.
std::set<std::string> BoundSections(const std::string& path)
{
    std::set<std::string> out;
    std::istringstream lines(ReadText(path));
    std::string section;
    for (std::string line; std::getline(lines, line);) {
        line.erase(0, line.find_first_not_of(" \t\r"));
        line.erase(line.find_last_not_of(" \t\r") + 1);
        if (line.empty() || line.rfind("//", 0) == 0) continue;
        if (line.front() == '[') section = line.substr(1, line.size() - 2);
        else if (!section.empty()) out.insert(section);
    }
    return out;
}

class ControlRowsTest : public inputtest::InputFixture {
protected:
    void SetUp() override
    {
        InputFixture::SetUp();
        root = qv_FileSystem_DataRootSetting();
        qv_FileSystem_SetDataRoot(std::string(BRANNOC_SOURCE_DIR) + "/data");
        ASSERT_EQ(input.Initialise(), 0);
        const std::string texts = ReadText(std::string(BRANNOC_SOURCE_DIR) + "/data/Menus/Text/FRONTEND_TEXT.xml");
        ASSERT_EQ(qv_TextTable_LoadBuffer(qv_TextTable_Create(), texts.data(), texts.size(), "FRONTEND_TEXT"), 0);
    }
    void TearDown() override
    {
        qv_TextTable_Destroy();
        qv_FileSystem_SetDataRoot(root);
        InputFixture::TearDown();
    }
    std::string root;
    CInput input;
};

TEST_F(ControlRowsTest, EachRowNamesItsKeysMouseAndPadAsThePersonReadsThem)
{
    CControlsCallBack controls;
    std::map<std::string, ControlRow> rows;
    for (const ControlRow& row : controls.Rows()) rows[row.name] = row;
    const struct {
        const char* name;
        const wchar_t *text, *keys, *mouse, *pad;
    } cases[] = {
        {"FLOW_PLAY", L"Play", L"Return", L"", L"A"},
        {"FLOW_FINISH_MAIN", L"End the main phase", L"E", L"", L"RT"},
        {"FLOW_END_DUEL", L"Leave the duel", L"Ctrl+Q", L"", L"Right stick left"},
        {"FLOW_CONTINUE", L"Continue, pass", L"Space", L"", L"RT"},
        {"GAME_X", L"The focused card's options", L"C", L"", L"Right stick press"},
        {"HAND_ROTATE_LEFT", L"Turn the hand left", L",", L"", L"D-pad left"},
        {"FLOW_MORE_INFO_PAGE_UP", L"More info: page up", L"Page Up", L"", L"LB"},
        {"GAME_KBD_UP", L"Move the reticule up", L"Up", L"", L""},
        {"GAME_UP", L"Move the reticule up", L"", L"", L"D-pad up"},
        {"GAME_MOUSE_RIGHT_CLICK_DOWN", L"Options", L"", L"Right-click", L""},
        {"GAME_MOUSE_LEFT_DOUBLE_CLICK", L"Play the card", L"", L"Double-click", L""},
        {"FLOW_ZOOM_IN", L"Zoom in", L"Z", L"", L"Right stick up"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto found = rows.find(c.name);
        ASSERT_NE(found, rows.end());
        EXPECT_EQ(found->second.text, c.text);
        EXPECT_EQ(found->second.keys, c.keys);
        EXPECT_EQ(found->second.mouse, c.mouse);
        EXPECT_EQ(found->second.pad, c.pad);
    }
}

// The controls file's sections as the screen reads the mouse's: comments, blank lines and a
// line that is no combination passed over.
TEST(ControlsFileSections, SectionsCombinationsAndWhatIsPassedOver)
{
    const auto sections = ControlsFileSections("// a comment\n[ONE]\nPC_A\n  PC_LCONTROL,PC_B  \r\n\n[TWO]\nnot a binding\n[BROKEN\nPC_C\n"
                                               "[THREE]\nR1\n");
    ASSERT_EQ(sections.size(), 2u);
    EXPECT_EQ(sections.at("ONE"), (std::vector<std::string>{"PC_A", "PC_LCONTROL,PC_B"}));
    EXPECT_EQ(sections.at("THREE"), (std::vector<std::string>{"R1"}));
    EXPECT_EQ(sections.count("TWO"), 0u);
}

TEST_F(ControlRowsTest, EveryControlTheFilesBindHasARowAndNoRawName)
{
    std::vector<std::string> missing;
    const std::vector<ControlRow> rows = CControlsCallBack().Rows(&missing);
    EXPECT_TRUE(missing.empty()) << missing.front() << " has no text";
    std::set<std::string> listed;
    for (const ControlRow& row : rows) {
        SCOPED_TRACE(row.name);
        listed.insert(row.name);
        EXPECT_FALSE(row.keys.empty() && row.mouse.empty() && row.pad.empty()) << "a row with no binding";
        for (const std::wstring* shown : {&row.text, &row.keys, &row.mouse, &row.pad}) {
            EXPECT_EQ(shown->find(L'_'), std::wstring::npos) << qv_WStrToUtf8(*shown);
            EXPECT_EQ(shown->find(L"CONTROL"), std::wstring::npos) << qv_WStrToUtf8(*shown);
            EXPECT_EQ(shown->find(L"PC"), std::wstring::npos) << qv_WStrToUtf8(*shown);
            EXPECT_EQ(shown->find(L'['), std::wstring::npos) << qv_WStrToUtf8(*shown);
        }
    }
    for (const char* file : {"/data/Controls_general.txt", "/data/controls_mouse.txt"})
        for (const std::string& section : BoundSections(std::string(BRANNOC_SOURCE_DIR) + file))
            EXPECT_EQ(listed.count(section), 1u) << section << " of " << file << " has no row";

    // A binding whose input has no name a person reads leaves that binding out, not the row.
    const std::vector<ControlRow> odd = MakeControlRows(
        [](int32_t control) {
            return control == 139 ? std::vector<std::string>{"PC_RETURN", "NO_SUCH_BUTTON", "PC_LSHIFT,NO_SUCH_KEY"}
                                  : std::vector<std::string>{};
        },
        [](const std::string&) { return std::wstring(L"Play"); });
    ASSERT_EQ(odd.size(), 1u);
    EXPECT_EQ(odd[0].keys, L"Return");
    EXPECT_EQ(odd[0].pad, L"");
}

// The options' controls screen over the shipped scripts, its rows from a source of our own.
class FrontEndControls : public frontendtest::FrontEnd {
protected:
    void TearDown() override
    {
        CControlsCallBack::SetRowSource(nullptr);
        FrontEnd::TearDown();
    }
};

TEST_F(FrontEndControls, TheOptionsControlsScreenListsARowAControlAndBackReturns)
{
    // Three rows of our own, then enough more that the column scrolls as the real one does.
    CControlsCallBack::SetRowSource([] {
        std::vector<ControlRow> rows{{139, "FLOW_PLAY", L"Play", L"Return", L"", L"A"},
                                     {73, "GAME_MOUSE_RIGHT_CLICK_DOWN", L"Options", L"", L"Right-click", L""},
                                     {145, "FLOW_FINISH_MAIN", L"End the main phase", L"E", L"", L"RT"}};
        for (int i = 0; i < 30; ++i) rows.push_back({140, "FLOW_ZOOM_IN", L"Zoom in", L"Z", L"", L"Right stick up"});
        return rows;
    });
    Start();
    manager->ShowMainMenu(1);
    Frames(2);
    Press(SDL_SCANCODE_DOWN); // past Single Player and Multiplayer to Options
    Press(SDL_SCANCODE_DOWN);
    Press(SDL_SCANCODE_DOWN);
    Press(SDL_SCANCODE_RETURN);
    ASSERT_EQ(Focus(), "menus.frontend.options");
    // Down to Controls: the entry after Apply.
    const int controls = std::stoi(Eval("for i, e in ipairs(types.items['menus.frontend.options']) do "
                                        "if e.text == 'FE_CONTROLS' then return i end end return 0"));
    ASSERT_GT(controls, 0) << "the options have no Controls entry";
    for (int i = 1; i < controls; ++i) Press(SDL_SCANCODE_DOWN);
    ASSERT_EQ(Eval("return ui:get_focus_menu():get_selected_item():get_item_id()"), std::to_string(controls));
    Press(SDL_SCANCODE_RETURN);
    ASSERT_EQ(Focus(), "menus.frontend.controls");
    // The heading, a row each, Back and the notice line.
    const std::string rows = "types.items['menus.frontend.controls']";
    EXPECT_EQ(Eval("return #" + rows), "36");
    EXPECT_EQ(Eval("return " + rows + "[1].header"), "true");
    EXPECT_EQ(Eval("return table.concat(" + rows + "[2].texts, '|')"), "Play|Return||A");
    EXPECT_EQ(Eval("return table.concat(" + rows + "[3].texts, '|')"), "Options||Right-click|");
    EXPECT_EQ(Eval("return table.concat(" + rows + "[4].texts, '|')"), "End the main phase|E||RT");
    // The rows are walked by the keys (the heading is never selected); what lies inside the
    // column's band is drawn whole, what has scrolled out not at all; Back returns.
    const auto alpha = [&](int id) {
        return Eval("return ui:get_focus_menu():get_item_by_id(" + std::to_string(id) + "):get_alpha()");
    };
    const auto selected = [&] { return Eval("return ui:get_focus_menu():get_selected_item():get_item_id()"); };
    EXPECT_EQ(selected(), "2");
    EXPECT_EQ(alpha(2), "255");
    EXPECT_EQ(alpha(3), "255");
    // A row taken says its bindings whole on the notice line, and where they come from.
    // The notice as drawn (the screen's texts as a watching program reads them), checked to be
    // its entry's words.
    const auto notice = [&] {
        const std::string said = Eval("return " + rows + "[36].value()");
        ObservedScreen seen;
        EXPECT_TRUE(manager->DescribeFocus(seen));
        EXPECT_NE(std::find(seen.texts.begin(), seen.texts.end(), said), seen.texts.end()) << said << " is not drawn";
        return said;
    };
    EXPECT_EQ(notice(), "Take a row to read its bindings whole.");
    Press(SDL_SCANCODE_RETURN);
    EXPECT_EQ(Focus(), "menus.frontend.controls");
    EXPECT_EQ(notice(), "Play - Keys: Return; Mouse: -; Pad: A. The bindings are read from Controls_general.txt and "
                        "controls_mouse.txt in the game's data folder.");
    Press(SDL_SCANCODE_DOWN);
    Press(SDL_SCANCODE_RETURN);
    EXPECT_EQ(notice().substr(0, 47), "Options - Keys: -; Mouse: Right-click; Pad: -. ");
    Press(SDL_SCANCODE_UP);
    for (int i = 0; i < 20; ++i) Press(SDL_SCANCODE_DOWN);
    EXPECT_EQ(selected(), "22");
    EXPECT_EQ(alpha(22), "255") << "the selected row, scrolled into the band";
    EXPECT_EQ(alpha(2), "0") << "the first row, scrolled out";
    EXPECT_EQ(alpha(36), "255") << "the notice line stays in view";
    Press(SDL_SCANCODE_RETURN);
    EXPECT_EQ(notice().substr(0, 18), "Zoom in - Keys: Z;");
    Press(SDL_SCANCODE_ESCAPE);
    EXPECT_EQ(Focus(), "menus.frontend.options");
}

} // namespace
