/*
 * Turns the input bindings into the words of an on-screen control legend and keeps track of which
 * prompts are showing. BuildButtonGlyphs fills the per-control records and must run before Show,
 * which drops a control that has neither a pad glyph nor words for keys or clicks. Show and
 * ShowKeys then enter the control in the pad slots and in the key slots whatever the device, so a
 * device switch needs no new pass. Expire and Clear take entries out again. Lines reads the slots
 * of the device in use, takes the words from the records and merges entries that share a text.
 */
#include "game/gfx/controller/ControlPrompts.h"

#include "game/gfx/controller/PlayerController.h"

#include "engine/data/TextTable.h"
#include "engine/input/ControlMappings.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>
#include <iterator>
#include <sstream>
#include <strings.h>

namespace GFX {

// A linear search that ignores case; a null name gives GLYPH_NONE. BuildButtonGlyphs relies on
// GLYPH_NONE to pass over a pad input that has no place in the legend and try the next
// combination.
int32_t ControlPrompts::GlyphOfInput(const char* name)
{
    // Several input names may share a glyph. The BUT_ letters do not all match the glyph's letter:
    // BUT_D is GLYPH_X and BUT_C is GLYPH_Y.
    static constexpr struct {
        const char* name;
        int32_t glyph;
    } TABLE[] = {
        {"BUT_A", GLYPH_A},
        {"X360_A", GLYPH_A},
        {"BUT_B", GLYPH_B},
        {"X360_B", GLYPH_B},
        {"BUT_D", GLYPH_X},
        {"X360_X", GLYPH_X},
        {"BUT_C", GLYPH_Y},
        {"X360_Y", GLYPH_Y},
        {"R2", GLYPH_RIGHT_TRIGGER},
        {"R1", GLYPH_RIGHT_SHOULDER},
        {"SELECT", GLYPH_BACK},
        {"X360_BACK", GLYPH_BACK},
        {"L1", GLYPH_LEFT_SHOULDER},
        {"L2", GLYPH_LEFT_TRIGGER},
        {"START", GLYPH_START},
        {"LSTICK_PRESSED", GLYPH_LEFT_STICK_PRESS},
        {"RSTICK_PRESSED", GLYPH_RIGHT_STICK_PRESS},
        {"DPAD_UP", GLYPH_DPAD_UP},
        {"DPAD_DOWN", GLYPH_DPAD_DOWN},
        {"DPAD_LEFT", GLYPH_DPAD_LEFT},
        {"DPAD_RIGHT", GLYPH_DPAD_RIGHT},
        {"LSTICK_UP", GLYPH_LEFT_STICK_UP},
        {"LSTICK_DOWN", GLYPH_LEFT_STICK_DOWN},
        {"LSTICK_LEFT", GLYPH_LEFT_STICK_LEFT},
        {"LSTICK_RIGHT", GLYPH_LEFT_STICK_RIGHT},
        {"RSTICK_UP", GLYPH_RIGHT_STICK_UP},
        {"RSTICK_DOWN", GLYPH_RIGHT_STICK_DOWN},
        {"RSTICK_LEFT", GLYPH_RIGHT_STICK_LEFT},
        {"RSTICK_RIGHT", GLYPH_RIGHT_STICK_RIGHT},
    };
    if (name == nullptr) return GLYPH_NONE;
    for (const auto& entry : TABLE)
        if (strcasecmp(entry.name, name) == 0) return entry.glyph;
    return GLYPH_NONE;
}

// Looks in the table first, for names whose shown word cannot be derived, and spells out the
// others from the name itself. An empty result means the input is not one of the keyboard's or the
// mouse's, and KeysOf rejects the whole combination on it.
std::wstring ControlPrompts::KeyName(const std::string& name)
{
    // The left and right modifier keys share one word, so the legend does not tell them apart.
    static constexpr struct {
        const char* name;
        const wchar_t* shown;
    } TABLE[] = {
        {"PC_ESC", L"Esc"},
        {"PC_RETURN", L"Return"},
        {"PC_NUMPAD_ENTER", L"Enter"},
        {"PC_SPACE", L"Space"},
        {"PC_BACKSPACE", L"Backspace"},
        {"PC_TAB", L"Tab"},
        {"PC_LCONTROL", L"Ctrl"},
        {"PC_RCONTROL", L"Ctrl"},
        {"PC_LCTRL", L"Ctrl"},
        {"PC_RCTRL", L"Ctrl"},
        {"PC_LSHIFT", L"Shift"},
        {"PC_RSHIFT", L"Shift"},
        {"PC_LALT", L"Alt"},
        {"PC_RALT", L"Alt"},
        {"PC_PAGE_UP", L"Page Up"},
        {"PC_PAGE_DOWN", L"Page Down"},
        {"PC_GRAVE", L"`"},
        {"PC_MINUS", L"-"},
        {"PC_EQUALS", L"="},
        {"PC_LBRACKET", L"["},
        {"PC_RBRACKET", L"]"},
        {"PC_SEMICOLON", L";"},
        {"PC_APOSTROPHE", L"'"},
        {"PC_BACKSLASH", L"\\"},
        {"PC_COMMA", L","},
        {"PC_PERIOD", L"."},
        {"PC_SLASH", L"/"},
        {"PC_MOUSE_LEFT", L"Click"},
        {"PC_MOUSE_LEFT_DOUBLE_CLICK", L"Double-click"},
        {"PC_MOUSE_RIGHT", L"Right-click"},
        {"PC_MOUSE_MIDDLE", L"Middle-click"},
        {"PC_MOUSE_WHEEL_UP", L"Wheel up"},
        {"PC_MOUSE_WHEEL_DOWN", L"Wheel down"},
        {"PC_MOUSE_WHEEL", L"Wheel"},
    };
    for (const auto& entry : TABLE)
        if (strcasecmp(entry.name, name.c_str()) == 0) return entry.shown;
    int kind = -1;
    // At least one character must follow the prefix, or there would be nothing left to spell.
    if (name.size() <= 3 || strncasecmp(name.c_str(), "PC_", 3) != 0) return {};
    // The control layer must know the name, and its kind must be 0 or 4. This keeps an unknown
    // "PC_" name from reaching the legend as an invented key.
    if (qv_Control_FindByName(name.c_str(), kind) < 0 || (kind != 0 && kind != 4)) return {};
    // The rest by their names: "PC_F9" "F9", "PC_UP" "Up", "PC_NUMPAD_7" "Numpad 7".
    std::wstring shown;
    // True at the first letter and after each underscore, so only the first letter of a word is a
    // capital. Digits pass through unchanged.
    bool start = true;
    for (size_t i = 3; i < name.size(); ++i) {
        const char c = name[i];
        if (c == '_') {
            shown += L' ';
            start = true;
            continue;
        }
        // The cast to unsigned char is needed because toupper and tolower are undefined for
        // negative char values.
        shown += wchar_t(start ? std::toupper(static_cast<unsigned char>(c)) : std::tolower(static_cast<unsigned char>(c)));
        start = false;
    }
    return shown;
}

// Unlike KeyName this has no fallback: a name outside the table gives an empty string, and the
// control layer is not asked.
std::wstring ControlPrompts::PadName(const std::string& name)
{
    static constexpr struct {
        const char* name;
        const wchar_t* shown;
    } TABLE[] = {
        {"BUT_A", L"A"},
        {"X360_A", L"A"},
        {"BUT_B", L"B"},
        {"X360_B", L"B"},
        {"BUT_D", L"X"},
        {"X360_X", L"X"},
        {"BUT_C", L"Y"},
        {"X360_Y", L"Y"},
        {"START", L"Start"},
        {"SELECT", L"Back"},
        {"X360_BACK", L"Back"},
        {"L1", L"LB"},
        {"R1", L"RB"},
        {"L2", L"LT"},
        {"R2", L"RT"},
        {"DPAD_UP", L"D-pad up"},
        {"DPAD_DOWN", L"D-pad down"},
        {"DPAD_LEFT", L"D-pad left"},
        {"DPAD_RIGHT", L"D-pad right"},
        {"LSTICK_UP", L"Left stick up"},
        {"LSTICK_DOWN", L"Left stick down"},
        {"LSTICK_LEFT", L"Left stick left"},
        {"LSTICK_RIGHT", L"Left stick right"},
        {"LSTICK_PRESSED", L"Left stick press"},
        {"RSTICK_UP", L"Right stick up"},
        {"RSTICK_DOWN", L"Right stick down"},
        {"RSTICK_LEFT", L"Right stick left"},
        {"RSTICK_RIGHT", L"Right stick right"},
        {"RSTICK_PRESSED", L"Right stick press"},
    };
    for (const auto& entry : TABLE)
        if (strcasecmp(entry.name, name.c_str()) == 0) return entry.shown;
    return {};
}

// The glyph value is the index, so the names must stand in the order of the ButtonGlyph enum. A
// value out of range, GLYPH_NONE included, gives an empty string and not null, so the result can
// be used without a check.
const wchar_t* ControlPrompts::ButtonName(int32_t glyph)
{
    // As PadName reads the same buttons.
    static const wchar_t* const NAMES[] = {L"A",
                                           L"B",
                                           L"X",
                                           L"Y",
                                           L"RT",
                                           L"RB",
                                           L"BACK",
                                           L"LB",
                                           L"LT",
                                           L"Start",
                                           L"Left stick press",
                                           L"Right stick press",
                                           L"D-pad up",
                                           L"D-pad down",
                                           L"D-pad left",
                                           L"D-pad right",
                                           L"Left stick up",
                                           L"Left stick down",
                                           L"Left stick left",
                                           L"Left stick right",
                                           L"Right stick up",
                                           L"Right stick down",
                                           L"Right stick left",
                                           L"Right stick right"};
    // Catches a glyph added without a name, but not two names in the wrong order.
    static_assert(std::size(NAMES) == size_t(GLYPH_LAST + 1), "a name a glyph");
    return glyph >= GLYPH_A && glyph <= GLYPH_LAST ? NAMES[glyph] : L"";
}

namespace {

bool IsMouseInput(const std::string& name) { return strncasecmp(name.c_str(), "PC_MOUSE_", 9) == 0; }

// A combination's names joined by "+" ("Ctrl+A"); empty when one of its inputs is not the
// keyboard's (mouse false) or the mouse's (mouse true).
std::wstring KeysOf(const std::string& combination, bool mouse)
{
    // For example "PC_LCTRL,PC_SPACE" is split at the comma and gives "Ctrl+Space" with mouse
    // false, and an empty string with mouse true.
    std::wstring keys;
    std::stringstream names(combination);
    for (std::string name; std::getline(names, name, ',');) {
        const std::wstring key = ControlPrompts::KeyName(name);
        // One input of the other device rejects the whole combination. Control with a click
        // therefore counts neither as keys nor as clicks, since each pass fails on one of its two
        // inputs.
        if (key.empty() || IsMouseInput(name) != mouse) return {};
        if (!keys.empty()) keys += L'+';
        keys += key;
    }
    return keys;
}

} // namespace

// Works the records out afresh for one input slot; a slot out of range leaves them as they were.
// The text is cleared too and fetched again at the control's next Show. The flags stay, so a
// control already reported as having no text is neither looked up nor reported a second time.
void ControlPrompts::BuildButtonGlyphs(int32_t slot)
{
    if (slot < 0 || slot >= QV_CONTROL_PLAYERS) return;
    // The smaller of the two counts keeps the index inside m_records and inside the control
    // layer's own range.
    const int32_t count = std::min<int32_t>(CONTROL_COUNT, qv_Control_Count());
    for (int32_t control = 0; control < count; ++control) {
        ControlRecord& record = m_records[size_t(control)];
        record.name = std::string("CONTROL_") + qv_Control_ControlName(control);
        record.text.clear();
        record.keys.clear();
        record.clicks.clear();
        record.glyph = GLYPH_NONE;
        const int32_t combinations = qv_Control_CombinationCount(control, slot);
        // The keyboard's legend: the first combination made of keys alone; the mouse's: of its
        // buttons alone.
        for (int32_t c = 0; c < combinations && record.keys.empty(); ++c)
            record.keys = KeysOf(qv_Control_CombinationText(control, slot, c), false);
        // Searched apart from the keys, so one control can have both, each from a different
        // combination.
        for (int32_t c = 0; c < combinations && record.clicks.empty(); ++c)
            record.clicks = KeysOf(qv_Control_CombinationText(control, slot, c), true);
        // Only the first input of each combination is looked at. A pad input without a glyph does
        // not end the search; the first one with a glyph does.
        for (int32_t c = 0; c < combinations; ++c) {
            const char* name = qv_Control_FirstBindingName(control, slot, c);
            int kind = -1;
            if (qv_Control_FindByName(name, kind) < 0 || kind != 1) continue; // pad bindings only
            const int32_t glyph = GlyphOfInput(name);
            if (glyph != GLYPH_NONE) {
                record.glyph = glyph;
                break;
            }
        }
    }
}

// The slots are left alone, since they are kept up for all devices; only the words that Lines
// picks differ.
void ControlPrompts::SetDevice(Device device)
{
    if (device == m_device) return;
    m_device = device;
    m_changed = true;
}

// The result is again a control, not an input: Show and WordsOf use the clicks in that control's
// own record, so the words follow its bindings.
int32_t ControlPrompts::PairedMouseControl(int32_t control)
{
    switch (control) {
    case Control::FLOW_PLAY: return Control::GAME_MOUSE_LEFT_DOUBLE_CLICK; // a hand card is played so
    case Control::GAME_X: return Control::GAME_MOUSE_RIGHT_CLICK_DOWN;
    case Control::FLOW_ZOOM_IN: return Control::GAME_MOUSE_SCROLL_UP;
    case Control::FLOW_ZOOM_OUT: return Control::GAME_MOUSE_SCROLL_DOWN;
    case Control::FLOW_DECLARE_ATTACKER:
    case Control::FLOW_DECLARE_BLOCKER:
    case Control::FLOW_WITHDRAW_ATTACKER:
    case Control::FLOW_WITHDRAW_BLOCKER:
    case Control::FLOW_WITHDRAW_ATTACKER_A:
    case Control::FLOW_WITHDRAW_BLOCKER_A:
    case Control::FLOW_CHOOSE_ATTACKER:
    case Control::FLOW_CHOOSE_BLOCKER:
    case Control::FLOW_BROWSE_CARDS:
    case Control::GAME_ROLL_DICE:
    case Control::FLOW_DISMISS_CARD_RECENTLY_PLAYED:
    case Control::FLOW_SELECT_QUERY_RESULT: return Control::GAME_MOUSE_LEFT_CLICK_DOWN;
    default: return -1;
    }
}

// Fetches the text at first need and keeps it in the record. A lookup that was set replaces the
// text table entirely: if it returns an empty text, the table is not tried. Once FLAG_REPORTED is
// set, the search is skipped as well as the report, so a control shown every frame costs no
// repeated lookup.
bool ControlPrompts::HasText(ControlRecord& record)
{
    if (record.text.empty() && (record.flags & FLAG_REPORTED) == 0) {
        if (m_lookup) record.text = m_lookup(record.name);
        else if (qv_TextTable_ContainsNarrow(record.name.c_str())) record.text = qv_TextTable_GetNarrow(record.name.c_str());
    }
    if (!record.text.empty()) return true;
    // A control without its text would show its raw name: the legend leaves it out, said once.
    if ((record.flags & FLAG_REPORTED) == 0) {
        record.flags |= FLAG_REPORTED;
        const std::string message = "the control prompt " + record.name + " has no text: the legend leaves it out";
        if (m_report) m_report(message);
        else std::fprintf(stderr, "Brannoc: %s\n", message.c_str());
    }
    return false;
}

// Enters a control for this frame, or renews it, and does nothing while the legend is closed. The
// group should be 0 or 1: the pad slots treat any other value as 0, while the key slots store it
// as given and Lines visits only 0 and 1.
void ControlPrompts::Show(int32_t group, int32_t control, int32_t mouseControl)
{
    if (!m_open || control < 0 || control >= CONTROL_COUNT) return;
    ControlRecord& record = m_records[size_t(control)];
    if (mouseControl < 0 || mouseControl >= CONTROL_COUNT) mouseControl = PairedMouseControl(control);
    // The paired mouse control counts only when it has click words of its own; otherwise ShowKeys
    // is given -1 and the control's own words are used.
    const bool clicks = mouseControl >= 0 && !m_records[size_t(mouseControl)].clicks.empty();
    if (record.glyph == GLYPH_NONE && record.keys.empty() && record.clicks.empty() && !clicks) return;
    // Without its text the slot still holds the control (the HUD scripts ask for it), but no
    // line of the legend shows it.
    HasText(record);
    if (group == 1) m_changed = true;
    if (!record.keys.empty() || !record.clicks.empty() || clicks) ShowKeys(group, control, clicks ? mouseControl : -1);
    if (record.glyph == GLYPH_NONE) return;
    // Group 1 lies behind group 0 in the same array. With 24 slots a group, GLYPH_Y (3) is at
    // index 3 in group 0 and at 27 in group 1.
    Slot& slot = m_slots[size_t(record.glyph + (group == 1 ? GROUP_SLOTS : 0))];
    if (slot.control == control) {
        slot.stale = false;
        return;
    }
    // Two controls on the same glyph and group compete for one slot, and the one shown last holds
    // it. The key slots keep both.
    slot.control = control;
    slot.stale = false;
    // Another control with the same text leaves the pad's line as it was, so only a different text
    // raises the flag, and only while the pad's lines are the ones on screen.
    if (slot.text != record.text) {
        slot.text = record.text;
        if (m_device == DEVICE_PAD) m_changed = true;
    }
}

// Keeps one entry for each pair of control and group. A known entry is renewed in place and a new
// one goes to the end, which gives the legend its stable order.
void ControlPrompts::ShowKeys(int32_t group, int32_t control, int32_t mouse)
{
    for (KeySlot& slot : m_keySlots)
        if (slot.control == control && slot.group == group) {
            slot.stale = false;
            if (slot.mouse != mouse) {
                slot.mouse = mouse;
                // The paired control affects only the mouse's words, so the other devices need no
                // new layout.
                if (m_device == DEVICE_MOUSE) m_changed = true;
            }
            return;
        }
    m_keySlots.push_back({control, group, mouse, false});
    // The keyboard and the mouse both read these entries, so the flag rises for either.
    if (m_device != DEVICE_PAD) m_changed = true;
}

// The slot must hold a control, as its number is used as an index unchecked; Lines skips empty
// slots first. The reference points into m_records, so the next BuildButtonGlyphs changes what it
// refers to.
const std::wstring& ControlPrompts::WordsOf(const KeySlot& slot) const
{
    const ControlRecord& record = m_records[size_t(slot.control)];
    if (m_device == DEVICE_MOUSE) {
        if (slot.mouse >= 0 && !m_records[size_t(slot.mouse)].clicks.empty()) return m_records[size_t(slot.mouse)].clicks;
        if (!record.clicks.empty()) return record.clicks;
    }
    // The keyboard's, and the mouse's where the pointer does not do it.
    return record.keys;
}

// Finds the prompt by its pad glyph, so a control without a glyph cannot be removed here and
// leaves only through Expire.
void ControlPrompts::Clear(int32_t glyph, int32_t group)
{
    if (glyph < 0 || glyph >= GROUP_SLOTS) return;
    Slot& slot = m_slots[size_t(glyph + (group == 1 ? GROUP_SLOTS : 0))];
    if (slot.control == -1) return;
    // Copied before the slot is reset, because the erase below still has to match the key slots
    // against it.
    const int32_t control = slot.control;
    slot.text.clear();
    slot.control = -1;
    m_changed = true;
    // The keyboard's line of the same prompt goes with it.
    std::erase_if(m_keySlots, [&](const KeySlot& k) { return k.control == control && k.group == (group == 1 ? 1 : 0); });
}

// A slot goes only if it was already stale when a clearing pass meets it. Say a prompt is shown in
// frame 1: that frame's Expire(true) finds it fresh and merely marks it. If frame 2 does not show
// it, Expire(false) changes nothing and Expire(true) empties it. If frame 2 does show it, Show
// resets the mark and it stays.
void ControlPrompts::Expire(bool clear)
{
    for (Slot& slot : m_slots) {
        if (!slot.stale) {
            slot.stale = true;
            continue;
        }
        if (clear && slot.control != -1) {
            slot.text.clear();
            slot.control = -1;
            if (m_device == DEVICE_PAD) m_changed = true;
        }
    }
    // Expired entries are only marked with control -1 here; erasing inside the loop would
    // invalidate its iterators.
    for (KeySlot& slot : m_keySlots)
        if (!slot.stale) slot.stale = true;
        else if (clear) slot.control = -1;
    // The erase stands before the device test on purpose of order: entries must go on the pad too,
    // where merely the flag is not raised.
    if (clear && std::erase_if(m_keySlots, [](const KeySlot& k) { return k.control == -1; }) > 0 && m_device != DEVICE_PAD)
        m_changed = true;
}

void ControlPrompts::Lines(std::vector<std::wstring>& out) const
{
    out.clear();
    // One line a text, its words in the order first shown ("Up/Down: Move the choice"); the pad's
    // in glyph order.
    std::vector<std::pair<std::vector<std::wstring>, const std::wstring*>> lines;
    // Merges by the content of the text, not by control, and a repeated word is added once. The
    // stored pointers lead into m_slots or m_records, which do not change while the lines are
    // built.
    const auto add = [&lines](const std::wstring& words, const std::wstring& text) {
        auto line = std::find_if(lines.begin(), lines.end(), [&](const auto& l) { return *l.second == text; });
        if (line == lines.end()) line = lines.insert(lines.end(), {{}, &text});
        if (std::find(line->first.begin(), line->first.end(), words) == line->first.end()) line->first.push_back(words);
    };
    // Both groups feed the same list, so a text found in each gives one line at the place of its
    // first appearance: A in group 0 and B in group 1, both "Play", read "A/B: Play".
    for (int32_t group = 0; group < 2; ++group) {
        if (m_device == DEVICE_PAD) {
            for (int32_t glyph = GLYPH_A; glyph <= GLYPH_LAST; ++glyph)
                if (const std::wstring* text = Text(glyph, group); text && !text->empty()) add(ButtonName(glyph), *text);
            continue;
        }
        for (const KeySlot& slot : m_keySlots) {
            if (slot.group != group || slot.control < 0) continue;
            const ControlRecord& record = m_records[size_t(slot.control)];
            const std::wstring& words = WordsOf(slot);
            // An entry may be there only for its mouse click; on the keyboard it then has no words
            // and gets no line.
            if (record.text.empty() || words.empty()) continue;
            add(words, record.text);
        }
    }
    // The four ways of the arrows, the d-pad or a stick read as one.
    static const std::pair<std::vector<std::wstring>, const wchar_t*> FOUR_WAYS[] = {
        {{L"Down", L"Left", L"Right", L"Up"}, L"Arrows"},
        {{L"D-pad down", L"D-pad left", L"D-pad right", L"D-pad up"}, L"D-pad"},
        {{L"Left stick down", L"Left stick left", L"Left stick right", L"Left stick up"}, L"Left stick"},
        {{L"Right stick down", L"Right stick left", L"Right stick right", L"Right stick up"}, L"Right stick"},
    };
    for (const auto& [words, text] : lines) {
        // A sorted copy is compared, so the order in which the directions were shown does not
        // matter, and the lists in FOUR_WAYS must themselves be sorted. Up, Down, Left, Right
        // sorts to Down, Left, Right, Up and becomes "Arrows". With a fifth word the match fails
        // and all five are written out in their original order.
        std::vector<std::wstring> sorted = words;
        std::sort(sorted.begin(), sorted.end());
        std::wstring joined;
        for (const auto& [ways, name] : FOUR_WAYS)
            if (sorted == ways) joined = name;
        if (joined.empty())
            for (const std::wstring& w : words) joined += (joined.empty() ? L"" : L"/") + w;
        out.push_back(joined + L": " + *text);
    }
}

// Looks at the entries alone: the group, the device in use and a missing text make no difference.
bool ControlPrompts::KeyShown(int32_t control) const
{
    return std::any_of(m_keySlots.begin(), m_keySlots.end(), [control](const KeySlot& k) { return k.control == control; });
}

// A slot held by a control without text gives a pointer to an empty string, not null, so Lines
// tests for both. The pointer leads into the slot, whose text later Show, Clear and Expire calls
// may change.
const std::wstring* ControlPrompts::Text(int32_t glyph, int32_t group) const
{
    if (glyph < 0 || glyph >= GROUP_SLOTS) return nullptr;
    const Slot& slot = m_slots[size_t(glyph + (group == 1 ? GROUP_SLOTS : 0))];
    return slot.control == -1 ? nullptr : &slot.text;
}

// Also finds a control whose text is missing. The result is -1 both for an empty slot and for a
// glyph out of range.
int32_t ControlPrompts::ShownControl(int32_t glyph, int32_t group) const
{
    if (glyph < 0 || glyph >= GROUP_SLOTS) return -1;
    return m_slots[size_t(glyph + (group == 1 ? GROUP_SLOTS : 0))].control;
}

} // namespace GFX
