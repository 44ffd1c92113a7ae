// The "controls" object: the controls screen's rows from the input layer's bindings.
#include "game/frontend/ControlsCallBack.h"

#include "game/gfx/controller/ControlPrompts.h"
#include "game/shell/Input.h"

#include "engine/data/File.h"
#include "engine/data/TextTable.h"
#include "engine/input/ControlMappings.h"
#include "engine/script/IStack.h"
#include "engine/system/Memory.h"
#include "engine/system/Utf.h"

#include <algorithm>
#include <cstdio>
#include <sstream>

namespace {

// Shared by every instance: while set, it stands in for Rows in GetRowCount, and setting an empty
// function brings Rows back.
std::function<std::vector<ControlRow>()> g_rowSource;
constexpr const char* MOUSE_FILE = "controls_mouse.txt";

// The size test asks for at least one character after the nine of the prefix. Such a name also
// passes IsKeyboardOrMouse, so that test alone does not tell a key from a mouse button.
bool IsMouse(const std::string& input) { return input.size() > 9 && input.compare(0, 9, "PC_MOUSE_") == 0; }
bool IsKeyboardOrMouse(const std::string& input) { return input.size() > 3 && (input[0] == 'P' || input[0] == 'p') && (input[1] == 'C' || input[1] == 'c') && input[2] == '_'; }

// One binding's inputs as read: each named for its device, joined by "+"; empty when one of them
// has no name a person reads.
std::wstring CombinationText(const std::string& combination)
{
    std::wstring out;
    std::stringstream inputs(combination);
    for (std::string input; std::getline(inputs, input, ',');) {
        const std::wstring name = IsKeyboardOrMouse(input) ? GFX::ControlPrompts::KeyName(input) : GFX::ControlPrompts::PadName(input);
        // The whole combination is dropped, because showing only the named inputs would describe a
        // different press.
        if (name.empty()) return {};
        if (!out.empty()) out += L'+';
        out += name;
    }
    return out;
}

void Append(std::wstring& to, const std::wstring& text)
{
    // Skipping empty text keeps an unnamed combination from leaving a stray comma in the column.
    if (text.empty()) return;
    if (!to.empty()) to += L", ";
    to += text;
}

} // namespace

std::vector<ControlRow> MakeControlRows(const std::function<std::vector<std::string>(int32_t)>& combinations,
                                        const std::function<std::wstring(const std::string&)>& text,
                                        std::vector<std::string>* missing)
{
    std::vector<ControlRow> rows;
    for (int32_t control = 0; control < CInput::CONTROL_COUNT; ++control) {
        const char* shortName = CInput::ShortNameOf(control);
        if (shortName == nullptr) continue;
        ControlRow row;
        row.control = control;
        row.name = shortName;
        const std::vector<std::string> bound = combinations(control);
        // A control without bindings is passed over before its text is looked up, so it is never
        // reported as missing.
        if (bound.empty()) continue;
        for (const std::string& combination : bound) {
            // The first input alone decides the column: "PC_MOUSE_X,PC_Y" goes under the mouse
            // although its second input is a key. Without a comma, find gives npos and substr
            // takes the whole text.
            const std::string first = combination.substr(0, combination.find(','));
            const std::wstring shown = CombinationText(combination);
            if (!IsKeyboardOrMouse(first)) Append(row.pad, shown);
            else if (IsMouse(first)) Append(row.mouse, shown);
            else Append(row.keys, shown);
        }
        row.text = text("FE_CONTROLS_" + row.name);
        if (row.text.empty()) {
            if (missing) missing->push_back(row.name);
            continue;
        }
        rows.push_back(std::move(row));
    }
    return rows;
}

// Turns the text into a map from heading to lines: "[NAME]" followed by "A,B" and "C" gives NAME
// two combinations. A repeated heading adds to the same entry, and a heading with no usable line
// gets none.
std::map<std::string, std::vector<std::string>> ControlsFileSections(const std::string& text)
{
    std::map<std::string, std::vector<std::string>> out;
    std::istringstream lines(text);
    std::string section;
    for (std::string line; std::getline(lines, line);) {
        // On a blank line the search gives npos and the erase empties it; the next erase then
        // starts at npos + 1, which is 0. Trimming "\r" handles Windows line ends.
        line.erase(0, line.find_first_not_of(" \t\r"));
        line.erase(line.find_last_not_of(" \t\r") + 1);
        if (line.empty() || line.rfind("//", 0) == 0) continue;
        if (line.front() == '[') {
            // An unclosed or empty heading clears the section, so the lines below it are ignored
            // instead of joining the previous one.
            section = line.back() == ']' && line.size() > 2 ? line.substr(1, line.size() - 2) : std::string();
            continue;
        }
        if (section.empty() || line.find_first_of(" \t[]") != std::string::npos) continue;
        out[section].push_back(line);
    }
    return out;
}

CControlsCallBack::~CControlsCallBack() = default;

const LuaMethodEntry<CControlsCallBack>* CControlsCallBack::LuaMethods()
{
    static const LuaMethodEntry<CControlsCallBack> methods[] = {
        {"GetRowCount", &CControlsCallBack::GetRowCount},
        {"GetRow", &CControlsCallBack::GetRow},
        {nullptr},
    };
    return methods;
}

std::vector<ControlRow> CControlsCallBack::Rows(std::vector<std::string>* missingOut) const
{
    // The mouse's file, read here too: the game applies it over the other bindings, but a layer
    // loaded without it (a tool's, a test's) still shows the mouse's buttons.
    std::map<std::string, std::vector<std::string>> mouse;
    size_t size = 0;
    if (void* bytes = qv_File_LoadWhole(MOUSE_FILE, &size, 1 << 20)) {
        mouse = ControlsFileSections(std::string(static_cast<const char*>(bytes), size));
        // The string above holds its own copy, so the loaded buffer can be released here.
        qv_Mem_Free(bytes);
    }
    const int32_t layerControls = qv_Control_Count();
    const auto combinations = [&mouse, layerControls](int32_t control) {
        std::vector<std::string> out;
        // The input layer may know fewer controls than CInput numbers; those beyond its count get
        // only the file's bindings.
        if (control < layerControls)
            for (int32_t c = 0; c < qv_Control_CombinationCount(control, 0); ++c) out.push_back(qv_Control_CombinationText(control, 0, c));
        // A null name must not reach this lookup, as it is made into a std::string;
        // MakeControlRows skips unnamed controls before it calls here.
        const auto more = mouse.find(CInput::ShortNameOf(control));
        if (more != mouse.end())
            for (const std::string& combination : more->second)
                if (std::find(out.begin(), out.end(), combination) == out.end()) out.push_back(combination);
        return out;
    };
    std::vector<std::string> missing;
    std::vector<ControlRow> rows = MakeControlRows(
        combinations,
        [](const std::string& key) {
            // Testing for the key first gives an empty text for an absent one, which is what
            // MakeControlRows counts as missing.
            return qv_TextTable_ContainsNarrow(key.c_str()) ? qv_TextTable_GetNarrow(key.c_str()) : std::wstring();
        },
        &missing);
    // A caller that asks for the missing names gets them all each time, with nothing printed or
    // remembered.
    if (missingOut) {
        *missingOut = missing;
        return rows;
    }
    for (const std::string& name : missing)
        if (std::find(m_told.begin(), m_told.end(), name) == m_told.end()) {
            // Rows can run at each GetRowCount, so the names already told are kept and each is
            // printed once per object.
            m_told.push_back(name);
            std::fprintf(stderr, "Brannoc: the controls screen leaves out %s: it has no text\n", name.c_str());
        }
    return rows;
}

void CControlsCallBack::SetRowSource(std::function<std::vector<ControlRow>()> source) { g_rowSource = std::move(source); }

int CControlsCallBack::GetRowCount(IStack& stack)
{
    stack.Clear();
    // The rows are stored here and GetRow only reads them, so a script must ask for the count
    // first, and again to see changed bindings.
    m_rows = g_rowSource ? g_rowSource() : Rows();
    stack.PushS32(int32_t(m_rows.size()));
    return 1;
}

int CControlsCallBack::GetRow(IStack& stack)
{
    int32_t n = 0;
    stack.PopS32(n);
    stack.Clear();
    // Rows count from 1 for the script: with three rows, 1 to 3 are valid and 0 or 4 give nil.
    // Testing n < 1 first keeps a negative number from becoming a huge size_t.
    if (n < 1 || size_t(n) > m_rows.size()) {
        stack.PushNil();
        return 1;
    }
    const ControlRow& row = m_rows[size_t(n - 1)];
    // The script receives the four values in this order: text, keys, mouse, pad. A column without
    // bindings is an empty string, not nil.
    stack.PushString(qv_WStrToUtf8(row.text));
    stack.PushString(qv_WStrToUtf8(row.keys));
    stack.PushString(qv_WStrToUtf8(row.mouse));
    stack.PushString(qv_WStrToUtf8(row.pad));
    return 4;
}
