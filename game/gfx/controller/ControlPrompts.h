// GFX::ControlPrompts: the legend of controls that the HUD draws beside the duel. Each of the
// 234 controls has a record with its pad button glyph, its keys ("Return", "Ctrl+A") and its
// mouse buttons ("Right-click", from the mouse's controls file), read once from the bindings; the
// pad's legend has two groups of slots, one per glyph (every button and direction of the pad:
// A, B, X, Y, RT, RB, Back, then LB, LT, Start, the stick presses, the d-pad's and the sticks'
// directions), the keyboard's and the mouse's one
// line per shown control. The seat passes show a control's prompt each frame it applies; the
// expiry pass at the start of the duel pass marks every slot stale and the one at its end empties
// the slots not shown again, so a prompt lasts one frame after it stops being shown.
//
// The legend's lines name the device the person uses now: the pad's buttons ("A: Play"), the
// keys ("Return: Play", "C: Options"), or the mouse's clicks where the pointer does the control
// ("Double-click: Play", "Right-click: Options"; the keys where it does not). A shown control
// names the mouse control that does it by the pointer (PairedMouseControl, or the one the seat
// pass gives where the pointer does it differently, a click on the table and a double-click in
// the hand). Lines with one text are one line ("Up/Down: Move the choice"; the four arrows read
// "Arrows"). A control whose text the text table lacks holds its slot but has no line (it is
// reported once), so no raw control name reaches the screen. The changed flag rises whenever the
// lines change (and whenever a group-1 prompt is shown) and stays until the HUD takes it. Main
// thread only.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace GFX {

enum ButtonGlyph : int32_t {
    GLYPH_NONE = -1,
    GLYPH_A = 0,
    GLYPH_B = 1,
    GLYPH_X = 2,
    GLYPH_Y = 3,
    GLYPH_RIGHT_TRIGGER = 4,
    GLYPH_RIGHT_SHOULDER = 5,
    GLYPH_BACK = 6,
    // The pad's other buttons and directions, so that a control bound to one of them has its
    // line in the pad's legend too.
    GLYPH_LEFT_SHOULDER = 7,
    GLYPH_LEFT_TRIGGER = 8,
    GLYPH_START = 9,
    GLYPH_LEFT_STICK_PRESS = 10,
    GLYPH_RIGHT_STICK_PRESS = 11,
    GLYPH_DPAD_UP = 12,
    GLYPH_DPAD_DOWN = 13,
    GLYPH_DPAD_LEFT = 14,
    GLYPH_DPAD_RIGHT = 15,
    GLYPH_LEFT_STICK_UP = 16,
    GLYPH_LEFT_STICK_DOWN = 17,
    GLYPH_LEFT_STICK_LEFT = 18,
    GLYPH_LEFT_STICK_RIGHT = 19,
    GLYPH_RIGHT_STICK_UP = 20,
    GLYPH_RIGHT_STICK_DOWN = 21,
    GLYPH_RIGHT_STICK_LEFT = 22,
    GLYPH_RIGHT_STICK_RIGHT = 23,
    GLYPH_LAST = GLYPH_RIGHT_STICK_RIGHT,
};

class ControlPrompts {
public:
    static constexpr int32_t CONTROL_COUNT = 234;
    static constexpr int32_t GROUP_SLOTS = GLYPH_LAST + 1;

    // The device whose words the legend uses.
    enum Device : int32_t {
        DEVICE_KEYBOARD = 0,
        DEVICE_MOUSE = 1,
        DEVICE_PAD = 2,
    };

    struct ControlRecord {
        std::string name; // the CONTROL_ name
        std::wstring text;
        std::wstring keys;   // the first combination of keys alone, empty: none
        std::wstring clicks; // the first combination of the mouse's buttons alone, empty: none
        int32_t glyph = GLYPH_NONE;
        uint8_t flags = 0; // FLAG_REPORTED once its missing text was reported
    };
    static constexpr uint8_t FLAG_REPORTED = 1;
    struct Slot {
        std::wstring text;
        int32_t control = -1;
        bool stale = false;
    };

    // The glyph of a pad input name, GLYPH_NONE for a name without one.
    static int32_t GlyphOfInput(const char* inputName);
    // The name a person reads for a keyboard or mouse input ("PC_RETURN" "Return",
    // "PC_LCONTROL" "Ctrl", "PC_MOUSE_RIGHT" "Right-click"); empty for a pad's input.
    static std::wstring KeyName(const std::string& inputName);
    // The name of a glyph's button ("A", "RT", "Back", "LT", "Right stick up"); empty for none.
    static const wchar_t* ButtonName(int32_t glyph);
    // The name a person reads for any pad input of the controls file ("BUT_D" "X", "L2" "LT",
    // "DPAD_UP" "D-pad up", "RSTICK_PRESSED" "Right stick press"); empty for a keyboard's or
    // mouse's input or a name the pad has not.
    static std::wstring PadName(const std::string& inputName);

    // Names and glyphs from the control layer's bindings of an input slot: each control's name
    // becomes "CONTROL_" and its short name, and its first pad binding with a glyph decides.
    // With a negative slot (none chosen for showing bindings) nothing changes.
    void BuildButtonGlyphs(int32_t slot);
    // The localised text of a control name (by default the text table's entry under it).
    void SetTextLookup(std::function<std::wstring(const std::string&)> lookup) { m_lookup = std::move(lookup); }
    // Where a control's missing text is reported (once a control); none: standard error.
    void SetReport(std::function<void(const std::string&)> report) { m_report = std::move(report); }
    // While false (paused, end-game view, attack-all dialogue, flow state not 0) nothing shows.
    void SetOpen(bool open) { m_open = open; }
    // The device in use. A change lays the legend out again.
    void SetDevice(Device device);
    Device GetDevice() const { return m_device; }
    // A pad's buttons, else the keys.
    void SetGamepad(bool gamepad) { SetDevice(gamepad ? DEVICE_PAD : DEVICE_KEYBOARD); }
    bool Gamepad() const { return m_device == DEVICE_PAD; }
    // The mouse control (GAME_MOUSE_*) that does a control by the pointer, -1 for none: a click
    // declares, rolls the die, browses a pile or puts a played card away, the wheel zooms, the
    // right button opens the card's menu, a double-click plays.
    static int32_t PairedMouseControl(int32_t control);

    // mouseControl: the mouse control that does it here (-1: PairedMouseControl's).
    void Show(int32_t group, int32_t control, int32_t mouseControl = -1);
    void Clear(int32_t glyph, int32_t group);
    void Expire(bool clear);
    // The slot's text, null when empty.
    const std::wstring* Text(int32_t glyph, int32_t group) const;
    int32_t ShownControl(int32_t glyph, int32_t group) const;
    // The legend's lines for the device in use, group 0 then group 1: "<button>: <text>" in
    // glyph order (A, B, X, Y, RT, RB, Back, LB, LT, Start, ...), or "<keys or clicks>: <text>" in the order first
    // shown, lines of one text joined.
    void Lines(std::vector<std::wstring>& out) const;
    // Whether the keyboard's legend shows a control now.
    bool KeyShown(int32_t control) const;

    bool Changed() const { return m_changed; }
    void SetChanged() { m_changed = true; }
    void ResetChanged() { m_changed = false; }
    const ControlRecord& Record(int32_t control) const { return m_records[size_t(control)]; }

private:
    struct KeySlot {
        int32_t control = -1;
        int32_t group = 0;
        int32_t mouse = -1; // the mouse control that does it, -1 none
        bool stale = false;
    };
    bool HasText(ControlRecord& record);
    void ShowKeys(int32_t group, int32_t control, int32_t mouse);
    // The words of a shown control for the device in use ("Return", "Right-click"), empty: none.
    const std::wstring& WordsOf(const KeySlot& slot) const;

    std::array<ControlRecord, CONTROL_COUNT> m_records;
    std::array<Slot, 2 * GROUP_SLOTS> m_slots;
    std::vector<KeySlot> m_keySlots;
    std::function<std::wstring(const std::string&)> m_lookup;
    std::function<void(const std::string&)> m_report;
    bool m_changed = true;
    bool m_open = true;
    Device m_device = DEVICE_KEYBOARD;
};

} // namespace GFX
