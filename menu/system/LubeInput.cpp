/*
 * Turns the mouse state or the touch points into pointer records and answers pointer and control
 * queries for menus and scripts. Update runs once a frame: it refreshes the records, chooses the
 * one activePointer refers to, then updates the pointer item and runs its handler. A record keeps
 * each button's state now and one update earlier, and presses and releases are read as the
 * difference, so refreshing twice in a frame wipes an edge out. Control queries bypass the records
 * and go through Query, which chooses the controllers to ask.
 */
#include "menu/system/LubeInput.h"

#include "engine/input/ControlMappings.h"
#include "engine/input/InputDevice.h"
#include "engine/input/Keyboard.h"
#include "engine/input/Mouse.h"
#include "engine/input/Window.h"
#include "engine/script/LuaState.h"
#include "menu/parts/MenuItemPart.h"
#include "menu/system/LubeMenuItem.h"

#include <atomic>
#include <lua.hpp>

#include <cmath>

namespace QV {

namespace {

// The keyboard-and-mouse device's key-table entries of the mouse buttons and the wheel.
enum { MOUSE_LEFT = 240,
       MOUSE_RIGHT = 241,
       MOUSE_MIDDLE = 242,
       MOUSE_WHEEL_UP = 243,
       MOUSE_WHEEL_DOWN = 244 };

bool MouseKey(int code)
{
    const qvKeyEntry* keys = qv_Keyboard_KeyTable();
    return keys && (keys[code].flags & QV_KEY_DOWN) != 0;
}

} // namespace

CLubeInput::~CLubeInput() { DestroyPointerItem(); }

bool CLubeInput::Forced(int control)
{
    const std::vector<uint8_t>& forced = qv_ForcedControls();
    return control >= 0 && size_t(control) < forced.size() && forced[size_t(control)] != 0;
}

bool CLubeInput::Query(int kind, int control, bool useList) const
{
    auto q = [kind, control](int player) -> bool {
        switch (kind) {
        case 0: return qv_Control_IsTriggered(control, player) != 0;
        case 1: return qv_Control_IsDown(control, player) != 0;
        case 2: return qv_Control_IsRepeated(control, player) != 0;
        // The value is reduced to whether it is non-zero, so 0.25 and -1 both give true;
        // control_value hands scripts this bool, not the number.
        default: return qv_Control_GetValue(control, player) != 0.0f;
        }
    };
    const bool forced = kind != 3 && Forced(control);
    if (controllerMode != LIST_MODE) return q(controllerMode) || forced;
    // An empty list falls through to the default controller. With a non-empty one the default is
    // not asked, and a forced control already returns true at the first entry.
    if (useList && !controllers.empty()) {
        for (int c : controllers)
            if (q(c) || forced) return true;
        return false;
    }
    return q(defaultController) || forced;
}

void CLubeInput::ConsumeControls()
{
    consumed = true;
    if (!qv_ForcedControls().empty()) qv_Control_ResetForcedControls();
}

bool CLubeInput::UpdatePointer(PointerRecord& record, bool down, float x, float y)
{
    record.leftWasDown = record.leftDown;
    record.leftDown = down;
    bool moved = false;
    if (x != record.x || y != record.y) {
        record.x = x;
        record.y = y;
        moved = true;
    }
    // forceMove is a one-shot request: it makes this update count as a move even at an unchanged
    // position and is then cleared.
    if (record.forceMove) moved = true;
    record.moved = moved;
    record.forceMove = false;
    record.idle = false;
    // Still time adds up in milliseconds until it passes 100, when idle is raised for one update
    // and the count restarts. At 16 ms a frame, six still frames give 96 and the seventh gives
    // 112, which raises it. A move skips the addition without resetting the count.
    if (!moved) {
        record.idleTime += m_elapsed;
        if (record.idleTime > 100) {
            record.idleTime = 0;
            record.idle = true;
        }
    }
    return moved;
}

namespace {
std::atomic<CLubeInput::PointerTakenHook> g_pointerTaken{nullptr};
} // namespace

void CLubeInput::SetPointerTakenHook(PointerTakenHook hook) { g_pointerTaken.store(hook); }

CLubeInput::PointerTakenHook CLubeInput::GetPointerTakenHook() { return g_pointerTaken.load(); }

bool CLubeInput::UpdateMouse(PointerRecord& record)
{
    int x = int(record.x), y = int(record.y);
    qv_Mouse_GetPosition(&x, &y, nullptr);
    // One load into a local, so that the pointer tested for null is the one called even if the
    // hook is replaced meanwhile.
    const PointerTakenHook taken = g_pointerTaken.load();
    if (taken && taken(float(x), float(y))) {
        // The pointer still moves (the pointer item follows it), but its buttons are not the
        // menus': up, and no edge either way, so that nothing under it is pressed or released.
        const bool moved = UpdatePointer(record, false, float(x), float(y));
        // UpdatePointer has just copied the last leftDown here. If the button was held when the
        // hook took over, true here beside leftDown false would read as a release.
        record.leftWasDown = false;
        record.middleWasDown = record.middleDown = false;
        record.rightWasDown = record.rightDown = false;
        record.wheelUp = record.wheelDown = false;
        return moved;
    }
    const bool moved = UpdatePointer(record, MouseKey(MOUSE_LEFT), float(x), float(y));
    record.middleWasDown = record.middleDown;
    record.middleDown = MouseKey(MOUSE_MIDDLE);
    record.rightWasDown = record.rightDown;
    record.rightDown = MouseKey(MOUSE_RIGHT);
    record.wheelUp = MouseKey(MOUSE_WHEEL_UP);
    record.wheelDown = MouseKey(MOUSE_WHEEL_DOWN);
    // This comes last because it needs the new buttons and wheel: a click without movement also
    // restarts the idle count.
    if (IsPointerActive(&record)) record.idleTime = 0;
    return moved;
}

void CLubeInput::UpdateTouches()
{
    // An entry not seen in the previous update has already had its release frame and is dropped. A
    // finger down in frame 1 and gone in frame 2 is kept through frame 2 with leftDown false and
    // leftWasDown true, then erased here in frame 3.
    for (auto it = touches.begin(); it != touches.end();) {
        if (!it->second.record.seen) {
            // primaryTouch points into the map entry, so it must be cleared before the erase. Map
            // nodes do not move, so pointers to the other entries stay valid.
            if (primaryTouch == &it->second.record) primaryTouch = nullptr;
            it = touches.erase(it);
        } else {
            it->second.record.seen = false;
            ++it;
        }
    }
    // Taken after the erasures and before new fingers are added: a touch becomes primary only when
    // no other was left. If A is primary and lifts while B stays down, B is not promoted.
    const bool wasEmpty = touches.empty();
    for (const auto& [finger, point] : qv_WindowState().touchPoints) {
        TouchEntry& entry = touches[uint32_t(finger)];
        UpdatePointer(entry.record, true, std::round(point.x), std::round(point.y));
        entry.record.seen = true;
        if (wasEmpty && !primaryTouch) primaryTouch = &entry.record;
    }
    // Entries still unseen were lifted since the last update; this gives them the one frame in
    // which they read as released.
    for (auto& [finger, entry] : touches) {
        if (entry.record.seen) continue;
        entry.record.leftWasDown = entry.record.leftDown;
        entry.record.leftDown = false;
    }
}

void CLubeInput::RestorePrimaryPointer()
{
    activePointer = primaryTouch;
    if (!activePointer) {
        activePointer = &mouseRecord;
        // Parking takes two calls. The first may leave moved set and leftWasDown true; the second,
        // with the same position and the button up, clears both, so parking shows up as neither a
        // move nor a release.
        UpdatePointer(mouseRecord, false, PARKED, PARKED);
        UpdatePointer(mouseRecord, false, PARKED, PARKED);
    }
}

void CLubeInput::ForgetItem(const CLubeMenuItem* item)
{
    for (auto& [finger, entry] : touches)
        for (CLubeMenuItem** p : {&entry.selected, &entry.hovered, &entry.dragItem, &entry.dragTarget, &entry.pressed})
            if (*p == item) *p = nullptr;
}

void CLubeInput::Update(lua_State* L, int32_t elapsedMs)
{
    m_elapsed = elapsedMs;
    consumed = false;
    if (touchMode) {
        UpdateTouches();
        // UpdateTouches may have erased the record activePointer referred to, so it is reassigned
        // at once.
        activePointer = primaryTouch;
        if (!activePointer) {
            activePointer = &mouseRecord;
            UpdatePointer(mouseRecord, false, PARKED, PARKED);
            UpdatePointer(mouseRecord, false, PARKED, PARKED);
        }
    } else if (pointerItem) {
        activePointer = &mouseRecord;
        if (UpdateMouse(mouseRecord)) {
            CLubeMenuItemPart& root = pointerItem->Root();
            // A transition still running on the position would compete with the mouse, so both
            // axes are released before the new position is written.
            root.RemoveTransition(&root.position.x);
            root.RemoveTransition(&root.position.y);
            root.position = qvV2{mouseRecord.x, mouseRecord.y};
        }
    }
    if (IsPointerActive(activePointer)) {
        qv_Control_ActivateAssignedPlayers();
        if (qv_Control_GetController(0) == -1) {
            // Counting down picks the highest assigned index: with players 1 and 3 assigned, 3 is
            // passed.
            for (int p = QV_CONTROL_PLAYERS - 1; p >= 0; --p) {
                if (qv_Control_IsPlayerAssigned(p)) {
                    qv_Control_SetController(0, p);
                    break;
                }
            }
        }
    }
    if (pointerItem && L) {
        pointerItem->Root().Update(elapsedMs);
        pointerItem->timerMs += uint32_t(elapsedMs);
        // The pointer item has no menu: its "on_update" is raised as its initialise is, directly.
        const int reference = pointerItem->classIndex < 0
                                  ? 0
                                  : MenuScriptClassRegistry::Get().GetHandler(L, pointerItem->classIndex,
                                                                              CLubeMenuItem::ON_UPDATE);
        if (reference) {
            // The handler gets the item and a nil, and no results are kept. Its error is reported
            // rather than passed on, and restoring the top drops whatever the call left on the
            // stack.
            const int base = lua_gettop(L);
            qv_Lua_GetRef(L, reference);
            CLuaClass<CLubeMenuItem>::Push(L, pointerItem);
            lua_pushnil(L);
            if (qv_Lua_PCall(L, 2, 0, 0) != 0) qv_Lua_ReportErrorObject(L);
            lua_settop(L, base);
        }
    }
}

// The old item is deleted before the new one is built, so pointers to it end here. The input owns
// the result, and activePointer does not change until the next Update.
CLubeMenuItem* CLubeInput::CreatePointerItem(lua_State* L, const char* className, int table)
{
    DestroyPointerItem();
    pointerItem = new CLubeMenuItem(L, nullptr, className);
    const int base = lua_gettop(L);
    pointerItem->ApplyDefinition(L, table);
    lua_settop(L, base);
    touchMode = false;
    return pointerItem;
}

void CLubeInput::DestroyPointerItem()
{
    delete pointerItem;
    pointerItem = nullptr;
}

qvV2 CLubeInput::GetPointerPosition() const
{
    // In touch mode with no touch this is the parked position, 1000000 on both axes. Otherwise the
    // item's position is used rather than the mouse record's, so a place set by script counts.
    if (touchMode && activePointer) return qvV2{activePointer->x, activePointer->y};
    if (pointerItem) return pointerItem->Root().position;
    return qvV2{0, 0};
}

bool CLubeInput::IsPointerActive(const PointerRecord* r)
{
    if (!r) return false;
    return r->moved || r->leftDown != r->leftWasDown || r->rightDown != r->rightWasDown ||
           r->middleDown != r->middleWasDown || r->wheelUp || r->wheelDown;
}

void CLubeInput::NormaliseHeld()
{
    if (!activePointer) return;
    PointerRecord& r = *activePointer;
    r.held = r.held && (r.leftDown || r.rightDown || r.middleDown);
}

void CLubeInput::LatchPress()
{
    if (activePointer && AnyButtonPressed()) activePointer->held = true;
}

// ---- script methods -------------------------------------------------------------------------------

int CLubeInput::ScriptQuery(IStack& stack, int kind)
{
    int32_t control = 0;
    stack.PopS32(control);
    bool useList = useActiveControllers;
    // The control has been popped, so the optional flag is now argument 1. It overrides
    // useActiveControllers for this call only.
    if (stack.Size() > 0 && stack.IsBool(1)) stack.PopBool(useList);
    stack.Clear();
    stack.PushBool(Query(kind, control, useList));
    return 1;
}

int CLubeInput::control_triggered(IStack& stack) { return ScriptQuery(stack, 0); }
int CLubeInput::control_value(IStack& stack) { return ScriptQuery(stack, 3); }
int CLubeInput::control_pressed(IStack& stack) { return ScriptQuery(stack, 1); }
int CLubeInput::control_repeating(IStack& stack) { return ScriptQuery(stack, 2); }

int CLubeInput::use_active_controllers(IStack& stack)
{
    stack.PopBool(useActiveControllers);
    stack.Clear();
    return 0;
}

int CLubeInput::get_pointer_coords(IStack& stack)
{
    stack.Clear();
    if ((touchMode && activePointer) || pointerItem) {
        const qvV2 p = GetPointerPosition();
        stack.PushScalar(p.x).PushScalar(p.y);
    } else {
        stack.PushS32(0).PushS32(0);
    }
    return 2;
}

int CLubeInput::is_input_alive(IStack& stack)
{
    stack.Clear();
    stack.PushBool(qv_Input_GetActiveDeviceMask() != 0);
    return 1;
}

namespace {
template <bool (CLubeInput::*Query)() const>
int PointerQuery(CLubeInput& self, IStack& stack)
{
    stack.Clear();
    stack.PushBool((self.*Query)());
    return 1;
}
} // namespace

const LuaMethodEntry<CLubeInput>* CLubeInput::LuaMethods()
{
    // An entry carries either a member function in its second field or a free function taking the
    // object in its third; the null name ends the table.
    static const LuaMethodEntry<CLubeInput> methods[] = {
        {"control_triggered", &CLubeInput::control_triggered},
        {"control_value", &CLubeInput::control_value},
        {"control_pressed", &CLubeInput::control_pressed},
        {"control_repeating", &CLubeInput::control_repeating},
        {"use_active_controllers", &CLubeInput::use_active_controllers},
        {"get_pointer_coords", &CLubeInput::get_pointer_coords},
        {"is_mouse_click", nullptr, &PointerQuery<&CLubeInput::IsLeftPressed>},
        {"is_mouse_down", nullptr, &PointerQuery<&CLubeInput::IsLeftDown>},
        {"is_mouse_release", nullptr, &PointerQuery<&CLubeInput::IsLeftReleased>},
        {"is_mouse_r_click", nullptr, &PointerQuery<&CLubeInput::IsRightPressed>},
        {"is_mouse_r_down", nullptr, &PointerQuery<&CLubeInput::IsRightDown>},
        {"is_mouse_r_release", nullptr, &PointerQuery<&CLubeInput::IsRightReleased>},
        {"is_mouse_m_click", nullptr, &PointerQuery<&CLubeInput::IsMiddlePressed>},
        {"is_mouse_m_down", nullptr, &PointerQuery<&CLubeInput::IsMiddleDown>},
        {"is_mouse_m_release", nullptr, &PointerQuery<&CLubeInput::IsMiddleReleased>},
        {"is_mouse_wheel_up", nullptr, &PointerQuery<&CLubeInput::IsWheelUp>},
        {"is_mouse_wheel_down", nullptr, &PointerQuery<&CLubeInput::IsWheelDown>},
        {"is_input_alive", &CLubeInput::is_input_alive},
        {nullptr},
    };
    return methods;
}

} // namespace QV
