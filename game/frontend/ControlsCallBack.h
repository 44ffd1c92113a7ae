// CControlsCallBack: the menus' script object "controls" (class "Vor:Qelm_CControlsCallBack"):
// the rows of the options' controls screen (menus.frontend.controls), one a bound control, read
// from the bindings the control layer took from the controls file (data/Controls_general.txt)
// and from the mouse's file (data/controls_mouse.txt), so the screen says what the game does.
//
// What a caller must know:
// - A row is a control that has at least one binding and a text ("FE_CONTROLS_<short name>");
//   a bound control without its text is left out and said once on the error output.
// - "GetRowCount" gives the number of rows; "GetRow" (n, from 1) the row's text, its keys, its
//   mouse buttons and its pad buttons, each a UTF-8 text ("" where that device has none); a
//   combination reads "Ctrl+Q", two bindings of one device "Page Up, L1".
// - The rows are made afresh on each "GetRowCount" (a re-binding shows at once). Main thread only.
#pragma once

#include "engine/script/LuaClass.h"

#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <vector>

struct ControlRow {
    int32_t control = -1;
    std::string name;  // the short name ("FLOW_PLAY")
    std::wstring text; // what it does
    std::wstring keys, mouse, pad;
};

// The rows over a binding source (control id: its combinations, each its input names joined by
// ",") and a text lookup (key: its text, empty for none); a bound control without text goes to
// `missing`.
std::vector<ControlRow> MakeControlRows(const std::function<std::vector<std::string>(int32_t)>& combinations,
                                        const std::function<std::wstring(const std::string&)>& text,
                                        std::vector<std::string>* missing = nullptr);
// The combinations a controls file gives each control it names, by short name, in file order
// (sections "[NAME]", one combination a line, "//" comments); malformed lines are passed over.
std::map<std::string, std::vector<std::string>> ControlsFileSections(const std::string& text);

class CControlsCallBack : public CLuaClass<CControlsCallBack> {
public:
    CControlsCallBack() = default;
    ~CControlsCallBack() override;
    CControlsCallBack(const CControlsCallBack&) = delete;
    CControlsCallBack& operator=(const CControlsCallBack&) = delete;
    void Publish(IStack& stack) { Register(stack, this); }
    static const char* LuaClassName() { return "Vor:Qelm_CControlsCallBack"; }
    static const char* LuaGlobalName() { return "controls"; }
    static const LuaMethodEntry<CControlsCallBack>* LuaMethods();

    // The rows now: the control layer's bindings of the first input slot (the controls file the
    // game loaded, and the user's), with the mouse's from "controls_mouse.txt" through the file
    // layer where the control layer has not taken them, and the text table. The bound controls
    // without a text go to `missing` when given (else they are said once on the error output).
    std::vector<ControlRow> Rows(std::vector<std::string>* missing = nullptr) const;
    // Where "GetRowCount" takes its rows from (unset: Rows()). Tests hand in rows of their own.
    static void SetRowSource(std::function<std::vector<ControlRow>()> source);

    int GetRowCount(IStack& stack);
    int GetRow(IStack& stack);

private:
    std::vector<ControlRow> m_rows;
    mutable std::vector<std::string> m_told; // the controls without a text already said
};
