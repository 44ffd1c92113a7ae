/*
 * Maps control ids to names and to the keys bound to them. The ids index one table of short names,
 * and m_bindings caches, by control and slot, the text of the combinations held in the control
 * layer. Initialise has to run first, because it fills the names that the lookups and the file
 * loaders use. Loading replaces the layer's mappings and then refreshes the cache, while a re-bind
 * writes the layer first, then the cache, then the user's file. Update reassigns devices after a
 * change and samples the quit and camera controls.
 */
#include "game/shell/Input.h"
#include "engine/render/TextLayout.h"

#include "engine/data/File.h"
#include "engine/data/TextScript.h"
#include "engine/data/TextTable.h"
#include "engine/input/ControlMappings.h"
#include "engine/input/InputDevice.h"
#include "engine/render/TextLayout.h"
#include "engine/system/FatalError.h"
#include "engine/system/Log.h"
#include "engine/system/Memory.h"

#include <cctype>
#include <cstdio>
#include <string_view>

namespace {

CInput* g_input = nullptr;

// The short names by control id.
constexpr const char* SHORT_NAMES[CInput::CONTROL_COUNT] = {
    "QUIT",
    "START_BUTTON",
    "FRONTEND_UP",
    "FRONTEND_DOWN",
    "FRONTEND_LEFT",
    "FRONTEND_RIGHT",
    "FRONTEND_SELECT",
    "FRONTEND_BACK",
    "FRONTEND_ESCAPEREMAP",
    "FRONTEND_LBUTTON",
    "FRONTEND_RBUTTON",
    "FRONTEND_LTBUTTON",
    "FRONTEND_RTBUTTON",
    "FRONTEND_ABUTTON",
    "FRONTEND_BBUTTON",
    "FRONTEND_CBUTTON",
    "FRONTEND_DBUTTON",
    "FRONTEND_LOOK_LEFT",
    "FRONTEND_LOOK_RIGHT",
    "FRONTEND_LOOK_UP",
    "FRONTEND_LOOK_DOWN",
    "FRONTEND_SCROLL_UP",
    "FRONTEND_SCROLL_DOWN",
    "FRONTEND_MWHEEL_UP",
    "FRONTEND_MWHEEL_DOWN",
    "FRONTEND_MOUSE_MIDDLE",
    "FRONTEND_DECKMANAGER_SHORTCUT",
    "FRONTEND_PAGE_UP",
    "FRONTEND_PAGE_DOWN",
    "FRONTEND_LOOK_SELECT",
    "FRONTEND_TAB",
    "FRONTEND_MOUSE_LEFT_CLICK",
    "FRONTEND_MOUSE_RIGHT_CLICK",
    "FRONTEND_INFO_OVERLAY",
    "FRONTEND_W_KEY",
    "FRONTEND_A_KEY",
    "FRONTEND_S_KEY",
    "FRONTEND_D_KEY",
    "GAME_A",
    "GAME_B",
    "GAME_X",
    "GAME_Y",
    "GAME_RT",
    "GAME_RB",
    "GAME_LT",
    "GAME_LB",
    "GAME_UP",
    "GAME_DOWN",
    "GAME_LEFT",
    "GAME_RIGHT",
    "GAME_KBD_UP",
    "GAME_KBD_DOWN",
    "GAME_KBD_LEFT",
    "GAME_KBD_RIGHT",
    "GAME_DPAD_UP",
    "GAME_DPAD_DOWN",
    "GAME_DPAD_LEFT",
    "GAME_DPAD_RIGHT",
    "GAME_Q",
    "GAME_W",
    "GAME_E",
    "GAME_R",
    "GAME_T",
    "GAME_P",
    "GAME_O",
    "GAME_L",
    "GAME_ALT",
    "GAME_SHIFT",
    "GAME_TAB",
    "GAME_START",
    "GAME_MOUSE_LEFT_CLICK_UP",
    "GAME_MOUSE_LEFT_CLICK_DOWN",
    "GAME_MOUSE_LEFT_DOUBLE_CLICK",
    "GAME_MOUSE_RIGHT_CLICK_UP",
    "GAME_MOUSE_RIGHT_CLICK_DOWN",
    "GAME_MOUSE_RIGHT_DOUBLE_CLICK",
    "GAME_MOUSE_SCROLL_UP",
    "GAME_MOUSE_SCROLL_DOWN",
    "GAME_MOUSE_MIDDLE_CLICK_UP",
    "GAME_MOUSE_MIDDLE_CLICK_DOWN",
    "MOVE_CAMERA_NEXT_PLAYER",
    "MOVE_CAMERA_PREVIOUS_PLAYER",
    "GAME_LAST_PLAYED_CARD",
    "GAME_ROLL_DICE",
    "GAME_ZONE_BROWSER",
    "FLOW_RESET_RETICULE",
    "CANCEL_REBINDING",
    "CHAT",
    "TEAM_CHAT",
    "LAUNCH_DEBUG_TOOL",
    "LAUNCH_LOADSAVEDIALOG",
    "TOGGLE_MOUSE_CAM",
    "MOUSE_LEFT",
    "TOGGLE_UNDO_MENU",
    "UNDO_TO_FREEVIEW",
    "UNDO_CYCLE_LEFT",
    "UNDO_CYCLE_RIGHT",
    "UNDO_SELECT",
    "UNDO_ANALOGUE_RSTICK",
    "UNDO_START",
    "UNDO_PREVIOUS_TURN",
    "UNDO_PREVIOUS_ACTION",
    "UNDO_RESET",
    "UNDO_SNIP",
    "UNDO_NEXT_ACTION",
    "UNDO_NEXT_TURN",
    "UNDO_END",
    "UNDO_MENU_LEFT",
    "UNDO_MENU_RIGHT",
    "HINT_ACTIVATE",
    "MB_TOGGLE_MOVEMENT_METHOD",
    "MB_UP",
    "MB_DOWN",
    "MB_LEFT",
    "MB_RIGHT",
    "MB_CONFIRM",
    "MB_CANCEL",
    "MB_BACK",
    "MB_HIDE_INFO",
    "MB_MULLIGAN",
    "MB_FINISH_SELECTION",
    "MB_MWHEEL_UP",
    "MB_MWHEEL_DOWN",
    "SEND_TEXT_CHAT",
    "BACKSPACE_TEXT_CHAT",
    "TEXT_CHAT_RELEASE_FOCUS",
    "GAME_CHAT_Y",
    "TEXT_CHAT_UP",
    "TEXT_CHAT_DOWN",
    "TEXT_CHAT_LEFT",
    "TEXT_CHAT_RIGHT",
    "QUICK_LOAD",
    "QUICK_SAVE",
    "TOGGLE_CHEATS",
    "TOGGLE_AI_DIAGNOSTIC_MODE",
    "CHEAT_DRAW",
    "CHEAT_UNTAP",
    "TOGGLE_AI_TIMEOUT",
    "TOGGLE_AI_STEP_MODE",
    "FLOW_PLAY",
    "FLOW_ZOOM_IN",
    "FLOW_ZOOM_OUT",
    "FLOW_MORE_INFO",
    "FLOW_MORE_INFO_PAGE_UP",
    "FLOW_MORE_INFO_PAGE_DOWN",
    "FLOW_FINISH_MAIN",
    "FLOW_INTERRUPT",
    "FLOW_CANCEL_INTERRUPT",
    "FLOW_DECLARE_ATTACKER",
    "FLOW_DECLARE_BLOCKER",
    "FLOW_CANCEL_BLOCK",
    "FLOW_WITHDRAW_ATTACKER",
    "FLOW_WITHDRAW_BLOCKER",
    "FLOW_FINISHED_DECLARING",
    "FLOW_SELECT_QUERY_RESULT",
    "FLOW_ASSIGN_DAMAGE",
    "FLOW_UNASSIGN_DAMAGE",
    "FLOW_SKIP_SPECIAL_FX",
    "FLOW_ZOOM_OUT_B",
    "FLOW_REMOVE_SELECTION",
    "FLOW_FINISH_SELECTION",
    "FLOW_CANCEL_QUERY",
    "FLOW_CLOSE_BROWSER",
    "FLOW_PLAY_ABILITY",
    "FLOW_WITHDRAW_ATTACKER_A",
    "FLOW_WITHDRAW_BLOCKER_A",
    "FLOW_START_DAMAGE_ASSIGNMENT",
    "FLOW_BROWSE_CARDS",
    "FLOW_ZOOM_TO_ABILITY",
    "FLOW_END_DAMAGE_ASSIGNMENT",
    "FLOW_CHOOSE_ATTACKER",
    "FLOW_CHOOSE_BLOCKER",
    "HAND_ROTATE_LEFT",
    "HAND_ROTATE_RIGHT",
    "EDITOR_NEXT_STEP",
    "FLOW_MULLIGAN",
    "FLOW_CLOSE_MULLIGAN",
    "FLOW_CONTINUE",
    "FLOW_DONT_SHOW_AGAIN",
    "FLOW_END_DUEL",
    "MOVE_CAMERA_TO_AERIAL",
    "MOVE_CAMERA_TO_NORMAL",
    "GAME_FREE_LOOK_UP",
    "GAME_FREE_LOOK_DOWN",
    "GAME_FREE_LOOK_LEFT",
    "GAME_FREE_LOOK_RIGHT",
    "GAME_KBD_FREE_LOOK_UP",
    "GAME_KBD_FREE_LOOK_DOWN",
    "GAME_KBD_FREE_LOOK_LEFT",
    "GAME_KBD_FREE_LOOK_RIGHT",
    "GAME_KBD_FREE_LOOK_TOGGLE",
    "FLOW_INTERRUPTED",
    "FLOW_DISMISS_CARD_RECENTLY_PLAYED",
    "FLOW_SWITCH_MANA_COMBINATION",
    "FLOW_END_GAME_MENU",
    "CONTEXT_MENU_UP",
    "CONTEXT_MENU_DOWN",
    "CONTEXT_MENU_SELECT",
    "CONTEXT_MENU_CLOSE",
    "CHEAT_COMBO_ENABLED",
    "FLOW_ZONE_BROWSER_PREVIOUS_ZONE",
    "FLOW_ZONE_BROWSER_NEXT_ZONE",
    "FLOW_ZONE_BROWSER_PREVIOUS_PLAYER",
    "FLOW_ZONE_BROWSER_NEXT_PLAYER",
    "FLOW_ZONE_BROWSER_CONFIRM",
    "FLOW_ZONE_BROWSER_BACK",
    "PAUSE_GAME",
    "LAST_PLAYED_CARD",
    "INTERRUPT",
    "CONTINUE",
    "ZOOM_CARD",
    "MORE_INFO",
    "ACTION",
    "CANCEL_ACTION",
    "MULLIGAN",
    "MOVE_TO_AERIAL",
    "MOVE_TO_NORMAL",
    "MOVE_TO_PREVIOUS_PLAYER",
    "MOVE_TO_NEXT_PLAYER",
    "KBD_FREE_LOOK_TOGGLE",
    "UP",
    "DOWN",
    "LEFT",
    "RIGHT",
    "MESSAGE_BOX_TOGGLE_MOVEMENT_METHOD",
    "PUSH_TO_TALK",
    "MB_VIEW_CARD",
    "MB_CONFIRM_SELECTION",
    "FLOW_ATTACK_ALL",
    "FLOW_WITHDRAW_ALL",
    "FLOW_FINISHED_DECLARING_ATTACKERS",
    "FLOW_SKIP_ATTACKING",
    "FLOW_FINISHED_DECLARING_BLOCKERS",
    "FLOW_SKIP_BLOCKING",
};

// Keys a re-bind refuses. IsReservedKey compares them without regard to case.
constexpr const char* RESERVED_KEYS[] = {"PC_CAPS_LOCK", "PC_NUM_LOCK", "PC_SCROLL_LOCK", "PC_SYSRQ", "PC_LWIN", "PC_RWIN", "PC_APPS"};

bool SameText(std::string_view a, std::string_view b)
{
    if (a.size() != b.size())
        return false;
    // The casts to unsigned char matter: toupper is undefined for a negative char other than EOF.
    for (size_t i = 0; i < a.size(); ++i)
        if (std::toupper(static_cast<unsigned char>(a[i])) != std::toupper(static_cast<unsigned char>(b[i])))
            return false;
    return true;
}

// A keyboard or mouse name: "PC" before its first "_" (the whole name when it has none).
bool IsPcName(std::string_view name)
{
    // With no "_" the search gives npos and substr takes the whole name. A combination is judged
    // by its first key alone: "PC_A,PC_B" is cut to "PC".
    const size_t bar = name.find('_');
    return SameText(name.substr(0, bar), "PC");
}

std::string_view WithoutPc(std::string_view name)
{
    // "PC_TAB" gives "TAB", while "PC" is too short and stays whole. The result is a view into the
    // argument, so the caller's string must outlive it.
    return name.size() >= 3 && SameText(name.substr(0, 3), "PC_") ? name.substr(3) : name;
}

// Each byte becomes one wide character, with no UTF-8 decoding, which suits the ASCII key names.
// Going through unsigned char keeps bytes above 127 from being sign-extended.
std::wstring Widen(std::string_view text)
{
    std::wstring out;
    out.reserve(text.size());
    for (const char c : text)
        out.push_back(wchar_t(static_cast<unsigned char>(c)));
    return out;
}

std::vector<std::string> Split(const std::string& text)
{
    std::vector<std::string> parts;
    size_t start = 0;
    // The test is "<=" so that a text ending in a comma still yields its last, empty part: "A,"
    // gives "A" and "", and an empty text gives one empty part.
    while (start <= text.size()) {
        const size_t comma = text.find(',', start);
        const size_t end = comma == std::string::npos ? text.size() : comma;
        parts.push_back(text.substr(start, end - start));
        if (comma == std::string::npos)
            break;
        start = comma + 1;
    }
    return parts;
}

} // namespace

CInput::CInput()
{
    g_input = this;
    // -1 stands for a seat whose device kind has not been recorded.
    m_seatDeviceKinds.fill(-1);
}

CInput::~CInput()
{
    qv_Control_Shutdown();
    if (g_input == this)
        g_input = nullptr;
}

CInput* CInput::Get()
{
    return g_input;
}

int32_t CInput::Initialise()
{
    m_shortNames.assign(size_t(CONTROL_COUNT), std::string());
    // Emptied before anything can fail, so a return with RESULT_NO_DEFAULTS leaves no binding
    // names from an earlier run.
    for (auto& slots : m_bindings)
        for (std::string& name : slots)
            name.clear();
    for (int32_t i = 0; i < CONTROL_COUNT; ++i) {
        // A table with fewer strings than CONTROL_COUNT has null entries at its end, so an id
        // added without a name stops here. A name put in the wrong place is not noticed: the
        // table's order must follow the control ids.
        if (SHORT_NAMES[i] == nullptr || SHORT_NAMES[i][0] == '\0')
            qv_FatalError("CInput::Initialise", "string with associated enum 'i' has yet to be defined");
        m_shortNames[size_t(i)] = SHORT_NAMES[i];
        m_controlNames[size_t(i)] = std::string("CONTROL_") + SHORT_NAMES[i];
    }
    qvTextScript* script = qv_Script_Open(GENERAL_FILE);
    if (script == nullptr || qv_Control_LoadMappings(script, m_shortNames) < 0)
        return RESULT_NO_DEFAULTS;
    // Comes after the defaults, because the mouse overrides are laid over them. It also fills the
    // binding cache.
    LoadMouseBindings();
    m_quitHeld = false;
    // The hook captures nothing and asks Get() on each call, so it can stay installed after this
    // object is gone; the text is then left unchanged.
    qv_Text_SetControlMarkerHook([](std::wstring& text, int seat, int flag) {
        if (const CInput* input = CInput::Get())
            input->ReplaceControlsInString(text, seat, flag);
    });
    return 0;
}

int32_t CInput::SeatDeviceKind(int32_t seat) const
{
    return seat >= 0 && seat < int32_t(m_seatDeviceKinds.size()) ? m_seatDeviceKinds[size_t(seat)] : -1;
}

std::vector<CInput::ControlGroup> CInput::LoadControlGroupings() const
{
    std::vector<ControlGroup> groups;
    qvTextScript* script = qv_Script_Open(GROUPINGS_FILE);
    if (script == nullptr)
        return groups;
    while (const char* header = qv_Script_ReadToken(script)) {
        ControlGroup group;
        const std::string line = header;
        // "[Camera]" gives "Camera"; a token without both brackets is used whole as the group's
        // name.
        group.name = line.size() >= 2 && line.front() == '[' && line.back() == ']' ? line.substr(1, line.size() - 2) : line;
        while (const char* token = qv_Script_ReadRaw(script)) {
            // An entry may be a full name or a short one: "CONTROL_GAME_A" is found here, "GAME_A"
            // by the loop below, which does not run once a control is known.
            int32_t control = FindControl(token);
            for (int32_t i = 0; control < 0 && i < CONTROL_COUNT; ++i)
                if (m_shortNames.size() == size_t(CONTROL_COUNT) && m_shortNames[size_t(i)] == token)
                    control = i;
            // An unknown entry is logged and dropped, and the rest of its group is still read.
            if (control < 0) {
                qv_ScriptLog_Printf("%s: [%s] names no control: %s", GROUPINGS_FILE, group.name.c_str(), token);
                continue;
            }
            group.controls.push_back(control);
        }
        // A group left with no known control is not returned, so each returned group has a first
        // control, the one a re-bind reads the old key from.
        if (!group.controls.empty())
            groups.push_back(std::move(group));
    }
    qv_Script_Close(script);
    return groups;
}

// Replaces each "[CONTROL_...]" marker in place with the display text of its key. A marker with an
// unknown control, no suitable binding or no display text stays as it is.
void CInput::ReplaceControlsInString(std::wstring& text, int32_t /*seat*/, int32_t variant) const
{
    // The search resumes one character past the last marker's start, so a marker that was left in
    // place is passed over and cannot be found again without end.
    for (size_t open = text.find(L"[CONTROL_"); open != std::wstring::npos; open = text.find(L"[CONTROL_", open + 1)) {
        const size_t close = text.find(L']', open);
        // With no "]" after this marker, no later one can be complete either, so the whole scan
        // ends.
        if (close == std::wstring::npos)
            return;
        std::string name;
        // The name is gathered without the brackets but with its "CONTROL_" prefix, as FindControl
        // expects. A character outside ASCII becomes "?", which occurs in no control name, so the
        // lookup fails cleanly.
        for (size_t i = open + 1; i < close; ++i)
            name += text[i] < 0x80 ? char(text[i]) : '?';
        const int32_t control = FindControl(name.c_str());
        if (control < 0)
            continue;
        int32_t slot = PcSlot(control);
        // Variant 0 shows the PC slot, any other variant the first filled slot that is not the PC
        // slot. With the PC key in slot 0 and another binding in slot 1, variant 0 picks 0 and
        // variant 1 picks 1; with nothing but the PC key, the slot stays BINDING_SLOTS and the
        // marker is kept.
        if (variant != 0) {
            slot = BINDING_SLOTS;
            for (int32_t i = 0; i < BINDING_SLOTS; ++i)
                if (i != PcSlot(control) && GetBindingName(control, i) != nullptr) {
                    slot = i;
                    break;
                }
        }
        // The range test alone is not enough, since PcSlot may answer with a slot that is still
        // empty.
        if (slot >= BINDING_SLOTS || GetBindingName(control, slot) == nullptr)
            continue;
        std::wstring shown;
        GetControlDisplayText(control, slot, shown);
        if (shown.empty())
            continue;
        // The length covers both brackets: "[CONTROL_GAME_A]" from 4 to 19 is 19 + 1 - 4 = 16
        // characters.
        text.replace(open, close + 1 - open, shown);
    }
}

// The match is exact and case-sensitive, on the full name with its prefix; -1 means none.
int32_t CInput::FindControl(const char* controlName) const
{
    if (controlName == nullptr)
        return -1;
    for (int32_t i = 0; i < CONTROL_COUNT; ++i)
        if (m_controlNames[size_t(i)] == controlName)
            return i;
    return -1;
}

const char* CInput::GetShortName(int32_t control) const { return ShortNameOf(control); }

const char* CInput::ShortNameOf(int32_t control)
{
    // Reads the constant table, not the instance, so it answers even before Initialise.
    return control >= 0 && control < CONTROL_COUNT ? SHORT_NAMES[control] : nullptr;
}

const char* CInput::GetControlName(int32_t control) const
{
    return control >= 0 && control < CONTROL_COUNT && !m_controlNames[size_t(control)].empty() ? m_controlNames[size_t(control)].c_str() : nullptr;
}

const char* CInput::GetBindingName(int32_t control, int32_t slot) const
{
    if (control < 0 || control >= CONTROL_COUNT || slot < 0 || slot >= BINDING_SLOTS)
        return nullptr;
    const std::string& name = m_bindings[size_t(control)][size_t(slot)];
    // An empty slot is reported as null. The pointer belongs to the cache and must not be kept
    // past a change of that slot.
    return name.empty() ? nullptr : name.c_str();
}

// Updates the cache alone. Whoever calls it has to change the control layer itself, or the two
// disagree.
void CInput::OnBindingChanged(int32_t control, int32_t slot, const std::string& name)
{
    if (control < 0 || control >= CONTROL_COUNT || slot < 0 || slot >= BINDING_SLOTS)
        return;
    std::string& stored = m_bindings[size_t(control)][size_t(slot)];
    if (stored != name)
        stored = name;
}

void CInput::RefreshBindingNames()
{
    // ActiveSeat can be negative when defaultController is; seat 0 then stands in, here as in the
    // other methods that read or write bindings.
    const int32_t seat = ActiveSeat() < 0 ? 0 : ActiveSeat();
    for (int32_t c = 0; c < CONTROL_COUNT; ++c) {
        const int32_t count = qv_Control_CombinationCount(c, seat);
        // Slots past the layer's count are emptied, so removed combinations do not linger: with a
        // count of 1, slot 0 gets its text and the later slots "". Combinations beyond
        // BINDING_SLOTS are not cached.
        for (int32_t s = 0; s < BINDING_SLOTS; ++s)
            OnBindingChanged(c, s, s < count ? qv_Control_CombinationText(c, seat, s) : std::string());
    }
}

void CInput::LoadMouseBindings()
{
    qv_Control_LoadMouseOverrides(); // a missing file changes nothing
    RefreshBindingNames();
}

std::string CInput::UserBindingsPath() const
{
    const uint32_t account = m_account ? m_account() : 0u;
    char number[16];
    std::snprintf(number, sizeof number, "%u", account);
    // No folder provider means no path; loading then does nothing and saving returns
    // RESULT_NO_DEFAULTS.
    if (!m_profileFolder)
        return std::string();
    // The folder has to end in its separator, as none is added: "p/" and account 7 give
    // "p/7_Controls.txt".
    return m_profileFolder(account) + number + "_Controls.txt";
}

// Lays the user's own bindings over the defaults. It needs the short names from Initialise, both
// to check the file and to parse it.
void CInput::LoadUserBindings()
{
    // The profile folder is a host folder, not a data name: the file is read whole, then parsed.
    const std::string path = UserBindingsPath();
    if (path.empty())
        return;
    size_t size = 0;
    void* bytes = qv_File_LoadWhole(path, &size);
    if (bytes == nullptr)
        return; // no user file: the defaults stay
    // The layer replaces every control's bindings from whatever it is given: a file that names
    // none of our controls (cut, emptied, not a binding file) would leave the player without
    // any, so it is reported and the defaults stay.
    const std::string_view text(static_cast<const char*>(bytes), size);
    bool names = false;
    // One short name in brackets, such as "[GAME_A]", anywhere in the file is enough, and the scan
    // stops at it.
    for (int32_t c = 0; c < CONTROL_COUNT && !names; ++c)
        names = text.find("[" + m_shortNames[size_t(c)] + "]") != std::string_view::npos;
    if (!names) {
        qv_Mem_Free(bytes);
        qv_ScriptLog_Printf("CInput: %s names no control; the default bindings stay", path.c_str());
        return;
    }
    qvTextScript* script = qv_Script_OpenBuffer(bytes, size, path.c_str());
    // The view named text points into these bytes, so it must not be used after this.
    qv_Mem_Free(bytes);
    if (script == nullptr)
        return;
    // The mouse overrides go on top again, since the load has just replaced the mappings. This
    // also brings the cache up to date.
    if (qv_Control_LoadMappings(script, m_shortNames) >= 0)
        LoadMouseBindings();
}

int32_t CInput::SaveUserBindings()
{
    const std::string path = UserBindingsPath();
    if (path.empty())
        return RESULT_NO_DEFAULTS;
    // Accepts either separator: "p/7_Controls.txt" gives the folder "p", which is created when it
    // does not exist.
    const size_t cut = path.find_last_of("\\/");
    if (cut != std::string::npos) {
        const std::string folder = path.substr(0, cut);
        if (!folder.empty() && !qv_FolderExists(folder))
            qv_MakeFolder(folder);
    }
    const int32_t seat = ActiveSeat() < 0 ? 0 : ActiveSeat();
    return qv_Control_SaveMappings(path.c_str(), seat);
}

// Goes back to the default bindings. Saving them at once overwrites the user's file, so that the
// next LoadUserBindings does not bring the old keys back.
void CInput::LoadGeneralBindings()
{
    qvTextScript* script = qv_Script_Open(GENERAL_FILE);
    if (script == nullptr || qv_Control_LoadMappings(script, m_shortNames) < 0)
        return;
    RefreshBindingNames();
    SaveUserBindings();
}

// Finds the slot for a control's keyboard or mouse key: the one that holds such a key, else the
// first empty one, else BINDING_SLOTS. That last value, also given for a bad control id, is no
// index and must be tested before use.
int32_t CInput::PcSlot(int32_t control) const
{
    if (control < 0 || control >= CONTROL_COUNT)
        return BINDING_SLOTS;
    const auto& slots = m_bindings[size_t(control)];
    // The PC key is looked for in all slots before an empty one is accepted. In one pass, an empty
    // slot 0 would win over a PC key in slot 1, and the control would end up with two.
    for (int32_t s = 0; s < BINDING_SLOTS; ++s)
        if (!slots[size_t(s)].empty() && IsPcName(slots[size_t(s)]))
            return s;
    for (int32_t s = 0; s < BINDING_SLOTS; ++s)
        if (slots[size_t(s)].empty())
            return s;
    return BINDING_SLOTS;
}

bool CInput::ProcessKeyBinding(int32_t control, const std::string& keyName)
{
    const int32_t slot = PcSlot(control);
    if (slot == BINDING_SLOTS)
        return false;
    qv_DebugPrintf("***** ProcessKeyBinding [%s]", keyName.c_str());
    const int32_t seat = ActiveSeat() < 0 ? 0 : ActiveSeat();
    // The layer keeps combinations packed: a slot past the last one is the next one.
    const int32_t count = qv_Control_CombinationCount(control, seat);
    // With one combination in the layer and slot 2 wanted, this gives 1, the next free index, and
    // the layer is then grown to two.
    const int32_t combination = slot < count ? slot : count;
    const std::vector<std::string> parts = Split(keyName);
    // These pointers lead into parts, which has to stay alive and unchanged until SetCombination
    // has returned.
    std::vector<const char*> names;
    for (const std::string& p : parts)
        names.push_back(p.c_str());
    if (combination >= count)
        qv_Control_ResizeCombinations(control, seat, combination + 1);
    if (!qv_Control_SetCombination(control, combination, int(names.size()), names.data(), seat))
        return false;
    // Reached only after the layer has accepted the keys, and stored under the index really used,
    // which can be lower than the slot PcSlot gave.
    OnBindingChanged(control, combination, keyName);
    return true;
}

void CInput::ClearKeyBinding(int32_t control)
{
    const int32_t slot = PcSlot(control);
    const int32_t seat = ActiveSeat() < 0 ? 0 : ActiveSeat();
    // Nothing to clear when the slot lies past the layer's combinations, as slot 1 does with a
    // count of 1.
    if (slot >= qv_Control_CombinationCount(control, seat))
        return;
    qv_Control_SetCombination(control, slot, 0, nullptr, seat);
    OnBindingChanged(control, slot, std::string());
}

bool CInput::IsReservedKey(const char* keyName)
{
    if (keyName == nullptr)
        return false;
    int kind = -1;
    // A name the layer does not know, or knows as another kind than 0, is not reserved, whatever
    // its text.
    if (qv_Control_FindByName(keyName, kind) == -1 || kind != 0)
        return false;
    for (const char* reserved : RESERVED_KEYS)
        if (SameText(keyName, reserved))
            return true;
    return false;
}

// One step of an interactive re-bind, to be called repeatedly while state.waiting is set. Each
// path returns false, so the outcome has to be read from the state: success clears waiting,
// refused and the group name, while a refused key sets refused and goes on waiting for another.
bool CInput::ProcessKeyBindings(ReBindState& state)
{
    if (!state.waiting)
        return false;
    std::string key;
    int row = -1;
    // Presses from other devices are ignored and the wait goes on. The "_" is asked for separately
    // because IsPcName also accepts a bare "PC".
    if (!qv_Control_FindPressedControl(key, row) || key.find('_') == std::string::npos || !IsPcName(key))
        return false;
    const ControlGroup* rebound = nullptr;
    // There is no break, so of two groups with the same name the later one is taken. The pointer
    // leads into state.groups, which must not change while it is in use.
    for (const ControlGroup& g : state.groups)
        if (g.name == state.group)
            rebound = &g;
    if (rebound == nullptr || rebound->controls.empty())
        return false;
    // The first control speaks for its whole group: its PC key counts as the group's old key.
    const int32_t first = rebound->controls.front();
    const int32_t firstSlot = PcSlot(first);
    // A copy, not a reference: the bindings made below rewrite the cache, and the old key is still
    // needed for the groups that hold the new one. It is empty when the control has no PC key.
    const std::string oldKey = firstSlot < BINDING_SLOTS ? m_bindings[size_t(first)][size_t(firstSlot)] : std::string();
    // Pressing the key the group already has is refused, not taken as a change.
    if (!oldKey.empty() && SameText(oldKey, key)) {
        state.refused = true;
        return false;
    }
    if (IsReservedKey(key.c_str())) {
        state.refused = true;
        return false;
    }
    for (const ControlGroup& g : state.groups) {
        if (&g == rebound || g.controls.empty())
            continue;
        const int32_t other = g.controls.front();
        bool holds = false;
        // Looks at each slot of the other group's first control. With the re-bound group on PC_Q
        // and the other on PC_W, pressing PC_W gives the other PC_Q here, before the loop below
        // gives PC_W to the re-bound group.
        for (const std::string& name : m_bindings[size_t(other)])
            holds = holds || SameText(name, key);
        // The other group takes the re-bound group's old key; without one its slot is emptied.
        if (holds && !oldKey.empty())
            ProcessKeyBinding(other, oldKey);
        else if (holds)
            ClearKeyBinding(other);
    }
    for (const int32_t control : rebound->controls)
        if (!ProcessKeyBinding(control, key))
            return false;
    state.group.clear();
    state.waiting = false;
    state.refused = false;
    // Input is cleared so that the press that chose the key is not also taken as the control it
    // now drives.
    qv_Input_ClearAll();
    SaveUserBindings();
    return false;
}

// An empty result means there is nothing to show, and ReplaceControlsInString relies on that to
// keep its marker.
void CInput::GetControlDisplayText(int32_t control, int32_t slot, std::wstring& out) const
{
    out.clear();
    const char* binding = GetBindingName(control, slot);
    if (binding == nullptr)
        return;
    const std::string name = binding;
    const size_t comma = name.find(',');
    if (comma == std::string::npos) {
        const int32_t seat = ActiveSeat();
        const int device = qv_Control_GetPlayerActiveDevice(seat);
        // The device number is checked before it is used as an index, since there may be no active
        // device; that case counts as having no model.
        const bool model = device >= 0 && device < QV_INPUT_MAX_DEVICES && (qv_Input_Devices()[device].flags & QV_DEVICE_MODEL) != 0;
        std::string key = name;
        // Without a model flag the "_GENERIC" text is preferred, but only if the text table has
        // it; otherwise the key's plain name is looked up.
        if (!model && qv_TextTable_ContainsNarrowKey((name + "_GENERIC").c_str()))
            key = name + "_GENERIC";
        out = qv_TextTable_Get(Widen(WithoutPc(key)));
        return;
    }
    // A combination is split at its comma and each side looked up alone: "PC_SHIFT,PC_A" becomes
    // the texts for "SHIFT" and "A" joined by "+".
    out = qv_TextTable_Get(Widen(WithoutPc(std::string_view(name).substr(0, comma)))) + L"+" +
          qv_TextTable_Get(Widen(WithoutPc(std::string_view(name).substr(comma + 1))));
}

int32_t CInput::ActiveSeat() const
{
    const int32_t active = qv_Control_GetController(0);
    // A controller number outside the layer's seats falls back to defaultController, which is
    // passed on unchecked; callers therefore test for a negative seat.
    return active >= 0 && active < QV_CONTROL_PLAYERS ? active : defaultController;
}

// Gives the first pad and the first keyboard to the active seat, overriding what the layer has
// just assigned.
void CInput::AssignDefaultDevices()
{
    qv_Control_AssignDevices();
    const int32_t seat = ActiveSeat() < 0 ? 0 : ActiveSeat();
    const qvInputDevice* devices = qv_Input_Devices();
    int pad = -1, keyboard = -1;
    // The tests on pad and keyboard keep the first present device of each sort; -1 afterwards
    // means there is none.
    for (int d = 0; d < QV_INPUT_MAX_DEVICES; ++d) {
        if ((devices[d].flags & QV_DEVICE_PRESENT) == 0)
            continue;
        if (pad < 0 && devices[d].type > 3)
            pad = d;
        if (keyboard < 0 && devices[d].type == QV_DEVICE_KEYBOARD)
            keyboard = d;
    }
    // Both devices are taken from every seat first, so that no other seat goes on reading them.
    // The two layer calls order their arguments differently: unset takes seat, slot, device, while
    // set takes device, seat, slot.
    for (int32_t other = 0; other < QV_CONTROL_PLAYERS; ++other) {
        if (pad >= 0)
            qv_Control_UnsetPlayerDevice(other, 1, pad);
        if (keyboard >= 0)
            qv_Control_UnsetPlayerDevice(other, 0, keyboard);
    }
    if (pad >= 0)
        qv_Control_SetPlayerDevice(pad, seat, 1);
    if (keyboard >= 0)
        qv_Control_SetPlayerDevice(keyboard, seat, 0);
}

int32_t CInput::Update()
{
    // Worked out afresh on each call, so the flag does not outlast the key being held.
    m_quitHeld = false;
    if (qv_Control_HasChanged()) {
        AssignDefaultDevices();
        // Cleared after the assignment, so a change flagged while assigning does not start another
        // one on the next call.
        qv_Control_ClearChanged();
    }
    // The first seat with a device records the device's kind while the menus see input.
    for (int32_t seat = 0; seat < QV_CONTROL_PLAYERS; ++seat) {
        int device = qv_Control_GetPlayerActiveDevice(seat);
        // Without an active device the seat's assigned ones are tried in slot order, and the first
        // found is used.
        for (int kind = 0; device < 0 && kind < QV_DEVICE_SLOTS; ++kind)
            device = qv_Control_GetPlayerDevice(seat, kind);
        if (device < 0 || device >= QV_INPUT_MAX_DEVICES)
            continue;
        if (m_inputActive && m_inputActive())
            m_seatDeviceKinds[size_t(seat)] = qv_Input_Devices()[device].type;
        // Ends at the first seat with a device even when its kind was not recorded; the seats
        // after it keep the kind they had.
        break;
    }
    if (qv_Control_IsDown(CONTROL_QUIT, -1) != 0)
        m_quitHeld = true;
    // A press without a camera callback set is ignored.
    if (qv_Control_IsTriggered(CONTROL_TOGGLE_MOUSE_CAM, -1) != 0 && m_swapCameras)
        m_swapCameras();
    return 0;
}
