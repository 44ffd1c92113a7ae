// The "frontend" object's display, graphics and input methods: display and anti-aliasing modes,
// the current mode, the frame rate, the recommended settings, applying the chosen settings, the
// input devices, binding devices to local players and key reassignment by control group.
#include "game/frontend/FrontEndCallBack.h"

#include "game/frontend/FrontEndManager.h"

#include "engine/input/ControlMappings.h"
#include "engine/input/InputDevice.h"
#include "engine/input/InputNames.h"
#include "engine/input/Keyboard.h"
#include "engine/render/Display.h"
#include "engine/system/Clock.h"
#include "engine/system/Utf.h"
#include "menu/system/Lube.h"
#include "menu/system/PropertyManager.h"

#include <lua.hpp>

#include <cmath>

// Connects menu scripts to display settings, input devices and key bindings, taking arguments from
// an IStack and returning how many results were pushed. Mode queries share one cached enumeration,
// which is read on first use and dropped when new settings are applied. Recommended settings are
// handed back as a Lua table, while the chosen ones come back as menu user properties, are copied
// into the host's display settings and go to the manager. Key reassignment runs across calls: a
// script picks a control group, the manager's pass waits for a key press and binds it, and the
// scripts follow progress through flags kept on the manager.
const qvDisplayModes& CFrontEndCallBack::Modes()
{
    // The enumeration depends on the windowed setting, so the cached result holds only while that
    // setting stays the same. The flag is raised last, once both lists are filled.
    if (!m_modesRead) {
        m_modes = qvDisplayModes{};
        qv_Display_EnumerateModes(&m_modes, m_manager.Host().DisplaySettings().windowed);
        m_resolutions.clear();
        for (const qvDisplayMode& mode : m_modes.modes) {
            const std::pair<int, int> size{mode.width, mode.height};
            bool listed = false;
            // Modes that differ only in refresh rate share a size, so 1280x720 at 50 and at 60
            // gives one resolution. First-seen order is kept, and scripts index into that order.
            for (const auto& r : m_resolutions) listed = listed || r == size;
            if (!listed) m_resolutions.push_back(size);
        }
        m_modesRead = true;
    }
    return m_modes;
}

const std::vector<std::pair<int, int>>& CFrontEndCallBack::Resolutions()
{
    // Called for its side effect: it fills m_resolutions if the cache is empty. The returned
    // reference sees the list cleared and refilled at the next enumeration.
    Modes();
    return m_resolutions;
}

namespace {
// The display's size: the open display's, else the settings'.
void currentSize(FrontEndManager& manager, int& width, int& height)
{
    const FrontEndDisplaySettings& settings = manager.Host().DisplaySettings();
    width = settings.width;
    height = settings.height;
}

void setField(lua_State* L, const char* name, int value)
{
    // The table must be on top of the Lua stack on entry. Pushing the value moves it to -2, and
    // lua_setfield pops the value again, so calls can follow one another.
    lua_pushinteger(L, value);
    lua_setfield(L, -2, name);
}

void setBool(lua_State* L, const char* name, bool value)
{
    lua_pushboolean(L, value);
    lua_setfield(L, -2, name);
}
} // namespace

// ---- display and graphics ---------------------------------------------------------------------------

int CFrontEndCallBack::GetGameAspectRatio(IStack& stack)
{
    int width = 0, height = 0;
    currentSize(m_manager, width, height);
    stack.PushScalar(height > 0 ? float(width) / float(height) : 1.0f);
    return 1;
}

int CFrontEndCallBack::GetFrameRate(IStack& stack)
{
    const int32_t smoothed = qv_Time_FrameTime.load();
    // The frame time counts ten-thousandths of a second: 167 gives about 59.9 frames per second.
    // Values below 1 answer 1.0, which also avoids dividing by zero.
    stack.PushScalar(smoothed < 1 ? 1.0f : 10000.0f / float(smoothed));
    return 1;
}

int CFrontEndCallBack::get_num_resolutions(IStack& stack)
{
    stack.PushS32(int32_t(Resolutions().size()));
    return 1;
}

int CFrontEndCallBack::get_resolution(IStack& stack)
{
    int32_t index = 0;
    stack.PopS32(index);
    const auto& list = Resolutions();
    // Scripts count resolutions from 1. An index outside the list returns no values at all, so the
    // caller sees nil for both width and height.
    if (index < 1 || size_t(index) > list.size()) return 0;
    stack.PushS32(list[size_t(index - 1)].first);
    stack.PushS32(list[size_t(index - 1)].second);
    return 2;
}

int CFrontEndCallBack::get_refresh_rates_for_resolution(IStack& stack)
{
    int32_t width = 0, height = 0;
    stack.PopS32(width).PopS32(height);
    int count = 0;
    // Pushes one result per matching mode, in enumeration order and without removing duplicates.
    // The recommended "screen_refresh" counts places in this same order. An unlisted size returns
    // nothing.
    for (const qvDisplayMode& mode : Modes().modes)
        if (mode.width == width && mode.height == height) {
            stack.PushS32(mode.refreshRate);
            ++count;
        }
    return count;
}

int CFrontEndCallBack::get_num_aa_modes(IStack& stack)
{
    stack.PushS32(int32_t(Modes().aaModes.size()));
    return 1;
}

int CFrontEndCallBack::get_aa_mode_name(IStack& stack)
{
    int32_t index = 0;
    stack.PopS32(index);
    const auto& modes = Modes().aaModes;
    if (index < 1 || size_t(index) > modes.size()) stack.PushNil();
    else stack.PushString(modes[size_t(index - 1)].name);
    return 1;
}

int CFrontEndCallBack::get_current_resolution(IStack& stack)
{
    int width = 0, height = 0;
    currentSize(m_manager, width, height);
    stack.PushU32(uint32_t(width));
    stack.PushU32(uint32_t(height));
    return 2;
}

int CFrontEndCallBack::get_current_refresh(IStack& stack)
{
    // This is the field apply_screen_resolution fills from "screen_refresh". In the recommended
    // table that name holds a place in the mode list, not a rate in hertz.
    stack.PushU32(m_manager.Host().DisplaySettings().refresh);
    return 1;
}

int CFrontEndCallBack::get_recomended_graphics_settings(IStack& stack)
{
    qvDisplayMode desktop;
    const bool known = qv_Display_ModeList().CurrentMode(0, desktop) && desktop.height > 0;
    // An unknown desktop leaves the aspect at 0, which matches neither wide shape, so 1024x768
    // stands.
    const float aspect = known ? float(desktop.width) / float(desktop.height) : 0.0f;
    int width = 1024, height = 768;
    // The tolerance admits near-16:9 panels: 1366x768 is 1.77865, within 0.001 of 1.77778, and
    // gets 1280x720. 1360x768 is 1.77083 and falls back to 1024x768.
    if (std::fabs(aspect - 1.6f) < 0.001f) width = 1280, height = 800;
    else if (std::fabs(aspect - 1.7777778f) < 0.001f) width = 1280, height = 720;
    // The place, counting from 1, of the desktop's refresh among the modes of that size (their
    // number when none has it).
    int refresh = 0;
    // With rates 50, 60 and 75 listed for the size, a 60 Hz desktop gives 2 and a 59 Hz one gives
    // 3. The result is 0 when the size is not listed.
    for (const qvDisplayMode& mode : Modes().modes) {
        if (mode.width != width || mode.height != height) continue;
        ++refresh;
        if (known && mode.refreshRate == desktop.refreshRate) break;
    }
    const float score = qv_WinSATScores().scores[0];
    // These starting values hold unless a branch below lowers them. A score of 3.5 gives shadows 2
    // with the other two left at 2; a score of 2.0 brings all three down to 1.
    int shadows = 3, antiAliasing = 2, detail = 2;
    if (score > 4.0f) shadows = 3;
    else if (score > 3.0f) shadows = 2;
    else if (score > 0.0f) shadows = 1, antiAliasing = 1, detail = 1;
    if (!(score > 0.0f)) antiAliasing = 1; // an unknown machine starts unsmoothed
    lua_State* L = stack.GetLuaThread();
    lua_newtable(L);
    setField(L, "screen_width", width);
    setField(L, "screen_height", height);
    setBool(L, "windowed", false);
    setField(L, "anti_aliasing", antiAliasing);
    setField(L, "level_of_detail", detail);
    setBool(L, "sfx_detail", true);
    setField(L, "screen_refresh", refresh);
    setField(L, "shadows", shadows);
    return 1;
}

int CFrontEndCallBack::apply_screen_resolution(IStack&)
{
    QV::CLube* menus = m_manager.Menus();
    if (!menus) return 0;
    // Works on a copy, so fields the menu does not offer keep their present values when the whole
    // record is applied.
    FrontEndDisplaySettings settings = m_manager.Host().DisplaySettings();
    settings.width = menus->GetUserProperty("screen_width")->GetS32();
    settings.height = menus->GetUserProperty("screen_height")->GetS32();
    settings.refresh = menus->GetUserProperty("screen_refresh")->GetU32();
    settings.windowed = menus->GetUserProperty("windowed")->GetBool();
    // The menu counts these choices from 1 and the settings from 0, so choice 2 is stored as 1.
    // The floor keeps a property of 0 from becoming -1.
    settings.antiAliasing = std::max(0, menus->GetUserProperty("anti_aliasing")->GetS32() - 1);
    settings.levelOfDetail = std::max(0, menus->GetUserProperty("level_of_detail")->GetS32() - 1);
    // The 1.5 limit separates 4:3 and 5:4 from the wide shapes: 1024x768 is 1.33, 1280x800 is 1.6.
    // A height of 0 counts as not wide and skips the division.
    settings.widescreen = settings.height > 0 && float(settings.width) / float(settings.height) > 1.5f;
    m_manager.ApplyDisplayMode(settings);
    // The cached modes were enumerated under the earlier windowed setting, so they must not
    // outlive the change.
    ForgetModes();
    qv_Control_AssignDevices();
    return 0;
}

int CFrontEndCallBack::ToggleGuides(IStack&)
{
    if (QV::CLube* menus = m_manager.Menus()) menus->ToggleGuide();
    return 0;
}

// ---- input devices ----------------------------------------------------------------------------------

int CFrontEndCallBack::GetNumInputDevicesAttached(IStack& stack)
{
    bool mouse = false, keyboard = false;
    int32_t others = 0;
    const qvInputDevice* devices = qv_Input_Devices();
    for (int i = 0; i < QV_INPUT_MAX_DEVICES; ++i) {
        const qvInputDevice& d = devices[i];
        // Slots may be empty or hold a device that is no longer attached, so both the flag and the
        // type are checked. Mice and keyboards are reported as present or not; only types above
        // the mouse's are counted.
        if (!(d.flags & QV_DEVICE_PRESENT) || d.type == QV_DEVICE_NONE) continue;
        if (d.type == QV_DEVICE_MOUSE) mouse = true;
        else if (d.type == QV_DEVICE_KEYBOARD) keyboard = true;
        else if (d.type > QV_DEVICE_MOUSE) ++others;
    }
    stack.PushBool(mouse);
    stack.PushBool(keyboard);
    stack.PushS32(others);
    return 3;
}

int CFrontEndCallBack::IsMouseActive(IStack& stack)
{
    QV::CLube* menus = m_manager.Menus();
    stack.PushBool(menus && menus->IsPointerActive());
    return 1;
}

namespace {
// Binding kinds of the control mappings' device slots.
constexpr int KIND_KEYBOARD = 0, KIND_PAD = 1, KIND_MOUSE = 2, KIND_KEYBOARD_FOR_MOUSE = 4;

int firstDevice(int type, bool attached)
{
    const qvInputDevice* devices = qv_Input_Devices();
    // The lowest matching slot wins. With attached false, a slot whose device is not present still
    // qualifies.
    for (int i = 0; i < QV_INPUT_MAX_DEVICES; ++i)
        if (devices[i].type == type && (!attached || (devices[i].flags & QV_DEVICE_PRESENT))) return i;
    return -1;
}

void removeEverywhere(int kind, int device, int alsoKind = -1)
{
    for (int c = 0; c < QV_CONTROL_PLAYERS; ++c)
        if (qv_Control_GetPlayerDevice(c, kind) == device) {
            qv_Control_UnsetPlayerDevice(c, kind, device);
            // The second kind is cleared whatever device it holds, but only for a controller that
            // held the given device. This takes the paired keyboard slot away together with the
            // mouse.
            if (alsoKind >= 0) qv_Control_UnsetPlayerDevice(c, alsoKind, qv_Control_GetPlayerDevice(c, alsoKind));
        }
}
} // namespace

int CFrontEndCallBack::AssignInputMethods(IStack& stack)
{
    int32_t device = 0, player = 0;
    bool usePad = false;
    stack.PopS32(device).PopS32(player).PopBool(usePad);
    // Players 2 and 3 become local indices 1 and 2; every other number, 1 included, means local
    // player 0.
    const int local = player == 2 ? 1 : player == 3 ? 2
                                                    : 0;
    const int controller = qv_Control_GetController(local);
    // Guards the binding calls below. Removal does not depend on it, so with no valid controller
    // the device is still taken from whoever held it.
    const bool valid = controller >= 0 && controller < QV_CONTROL_PLAYERS;
    if (usePad) {
        if (device > -1) {
            // Removing first keeps a pad from being bound to two controllers at once. A negative
            // device number skips this branch and leaves the bindings alone.
            removeEverywhere(KIND_PAD, device);
            if (device < QV_INPUT_MAX_DEVICES && valid) qv_Control_SetPlayerDevice(device, controller, KIND_PAD);
            // The slot is read back, so the active device changes only if the controller really
            // has a pad bound.
            if (valid && qv_Control_GetPlayerDevice(controller, KIND_PAD) != -1)
                qv_Control_SetPlayerActiveDevice(controller, qv_Control_GetPlayerDevice(controller, KIND_PAD));
        }
    } else {
        if (const int mouse = firstDevice(QV_DEVICE_MOUSE, true); mouse >= 0) {
            removeEverywhere(KIND_MOUSE, mouse, KIND_KEYBOARD_FOR_MOUSE);
            if (valid) {
                qv_Control_SetPlayerDevice(mouse, controller, KIND_MOUSE);
                // Unlike the mouse, this companion keyboard need not be attached; the plain
                // keyboard binding below does require it.
                if (const int keys = firstDevice(QV_DEVICE_KEYBOARD, false); keys >= 0)
                    qv_Control_SetPlayerDevice(keys, controller, KIND_KEYBOARD_FOR_MOUSE);
            }
        }
        if (const int keyboard = firstDevice(QV_DEVICE_KEYBOARD, true); keyboard >= 0) {
            removeEverywhere(KIND_KEYBOARD, keyboard);
            if (valid) qv_Control_SetPlayerDevice(keyboard, controller, KIND_KEYBOARD);
        }
    }
    stack.PushBool(true);
    return 1;
}

// ---- key reassignment --------------------------------------------------------------------------------

int CFrontEndCallBack::StartRemapProcess(IStack& stack)
{
    int32_t index = 0;
    stack.PopS32(index);
    const auto& groups = m_manager.ControlGroups();
    if (index < 0 || size_t(index) >= groups.size()) return 0;
    // Group indices count from 0, unlike the resolution indices. The manager keeps a pointer into
    // the group list, so the list must stay in place while KeyBindingPass may use it.
    m_manager.SetRemapGroup(&groups[size_t(index)]);
    m_manager.processingKeyReassignment = true;
    return 0;
}

int CFrontEndCallBack::GetKeyAssignedToThisGroup(IStack& stack)
{
    int32_t index = 0;
    stack.PopS32(index);
    const auto& groups = m_manager.ControlGroups();
    if (index < 0 || size_t(index) >= groups.size() || groups[size_t(index)].controls.empty())
        stack.Error("frontend:GetKeyAssignedToThisGroup: no control group %d", int(index));
    // Only the group's first control is shown. KeyBindingPass gives the same key to every control
    // in a group, so the first can stand for the rest.
    const std::string text = qv_Control_CombinationText(groups[size_t(index)].controls.front(), 0, 0);
    stack.PushWideStringAsWidestr(std::wstring(text.begin(), text.end()));
    return 1;
}

int CFrontEndCallBack::ResetToDefaults(IStack&)
{
    m_manager.Host().ReloadControlBindings();
    qv_Control_AssignDevices();
    return 0;
}

int CFrontEndCallBack::isProcessingKeyReassignment(IStack& stack)
{
    stack.PushBool(m_manager.processingKeyReassignment);
    return 1;
}

int CFrontEndCallBack::SetProcessingKeyReassignment(IStack& stack)
{
    // Writes straight into the manager's flag. False cancels a pending capture but keeps the
    // chosen group; true has no effect in KeyBindingPass until a group has been set.
    stack.PopBool(m_manager.processingKeyReassignment);
    return 0;
}

int CFrontEndCallBack::IsReassignmentError(IStack& stack)
{
    stack.PushBool(m_manager.reassignmentError);
    return 1;
}

int CFrontEndCallBack::SetReassignmentError(IStack& stack)
{
    // KeyBindingPass raises this flag but does not lower it, so a script must clear an old error
    // here before it can judge a new attempt.
    stack.PopBool(m_manager.reassignmentError);
    return 0;
}

int CFrontEndCallBack::IsRebindingInProgress(IStack& stack)
{
    stack.PushBool(m_manager.rebindingInProgress);
    return 1;
}

int CFrontEndCallBack::SetRebindingInProgress(IStack& stack)
{
    // StartRemapProcess does not raise this flag, so scripts set it themselves; KeyBindingPass
    // lowers it once a key arrives.
    stack.PopBool(m_manager.rebindingInProgress);
    return 0;
}

// ---- the front end's key-binding pass --------------------------------------------------------------

namespace {
// The input name of a key code ("PC_RETURN"), empty for a key without one.
std::string keyInputName(int code)
{
    const qvInputName* names = qv_InputNames();
    for (int i = 0; i < QV_INPUT_NAME_COUNT; ++i)
        if (names[i].kind == QV_INPUT_KEY && names[i].code == code) return names[i].name;
    return {};
}
} // namespace

void FrontEndManager::KeyBindingPass()
{
    if (!processingKeyReassignment || !m_remapGroup) return;
    int pressed = 0;
    // Code 0 stands for no key, so the scan starts at 1. It stops at the first hit: with codes 30
    // and 57 both pressed, 30 is taken.
    for (int code = 1; code < QV_KEY_COUNT && !pressed; ++code)
        if (qv_Keyboard_IsKeyPressed(code)) pressed = code;
    if (!pressed) return;
    // Both flags drop before the outcome is known, so one key press ends the capture whether it
    // binds, cancels or fails.
    processingKeyReassignment = false;
    rebindingInProgress = false;
    const std::string name = keyInputName(pressed);
    if (name == "PC_ESC") return; // Escape leaves the binding as it was
    // Combinations are set by input name, so a key without one cannot be bound and is reported as
    // an error.
    if (name.empty()) {
        reassignmentError = true;
        return;
    }
    const char* names[] = {name.c_str()};
    // A failure does not stop the loop: the remaining controls are still tried, bindings already
    // made stay, and a single failure is enough to raise the error.
    for (int32_t control : m_remapGroup->controls)
        if (control < 0 || !qv_Control_SetCombination(control, 0, 1, names, 0)) reassignmentError = true;
}
