// The menu input: one object, the script global "input", through which menus, items and parts
// read the pointer (the mouse moving a script-made pointer item, or the platform's touch points;
// touch by default) and the mapped controls of one controller, of a list of active controllers or
// of any controller. The control queries OR in the forced controls the automation harness
// presses (qv_ForcedControls). Main thread only.
#pragma once

#include "engine/maths/Vector.h"
#include "engine/script/LuaClass.h"

#include <cstdint>
#include <map>
#include <vector>

struct lua_State;

namespace QV {

class CLubeMenuItem;

struct PointerRecord {
    float x = 0.0f, y = 0.0f;
    bool seen = false;
    bool leftDown = false, leftWasDown = false;
    bool rightDown = false, rightWasDown = false;
    bool middleDown = false, middleWasDown = false;
    bool moved = false;
    bool held = false;
    bool wheelUp = false, wheelDown = false;
    int32_t idleTime = 0;
    bool forceMove = false;
    bool idle = false;
};

// The per-pointer menu fields of a touch point (selected, hovered, drag item, drag target, latch).
struct TouchEntry {
    PointerRecord record;
    CLubeMenuItem* selected = nullptr;
    CLubeMenuItem* hovered = nullptr;
    CLubeMenuItem* dragItem = nullptr;
    CLubeMenuItem* dragTarget = nullptr;
    // The usable item this touch went down on; lifting the touch on the same item activates it.
    CLubeMenuItem* pressed = nullptr;
    bool latch = false;
};

class ILubeInput {
public:
    virtual bool IsLeftPressed() const = 0;
    virtual bool IsLeftReleased() const = 0;
    virtual bool IsLeftDown() const = 0;
    virtual bool IsLeftUp() const = 0;
    virtual bool IsRightPressed() const = 0;
    virtual bool IsRightReleased() const = 0;
    virtual bool IsRightDown() const = 0;
    virtual bool IsRightUp() const = 0;
    virtual bool IsMiddleUp() const = 0;
    virtual bool IsMiddleDown() const = 0;
    virtual bool IsMiddleReleased() const = 0;
    virtual bool IsMiddlePressed() const = 0;
    virtual bool IsWheelUp() const = 0;
    virtual bool IsWheelDown() const = 0;
    virtual bool HasMoved() const = 0;
    virtual bool IsControlTriggered(int control) const = 0;
    virtual bool IsControlDown(int control) const = 0;
    virtual bool IsControlReleased(int control) const = 0;
    virtual float GetAnalogueValue() const = 0;

protected:
    ~ILubeInput() = default;
};

class CLubeInput : public CLuaClass<CLubeInput>, public ILubeInput {
public:
    static constexpr int ANY_CONTROLLER = -1;
    static constexpr int LIST_MODE = -3;
    static constexpr float PARKED = 1000000.0f;

    static const char* LuaClassName() { return "QV_LubeInput"; }
    static const LuaMethodEntry<CLubeInput>* LuaMethods();
    static const char* LuaGlobalName() { return "input"; }

    CLubeInput() = default;
    ~CLubeInput() override;
    CLubeInput(const CLubeInput&) = delete;
    CLubeInput& operator=(const CLubeInput&) = delete;

    // ---- pointer queries (false without an active record)
    bool IsLeftPressed() const override { return P() && P()->leftDown && !P()->leftWasDown; }
    bool IsLeftReleased() const override { return P() && !P()->leftDown && P()->leftWasDown; }
    bool IsLeftDown() const override { return P() && P()->leftDown; }
    bool IsLeftUp() const override { return P() && !P()->leftDown; }
    bool IsRightPressed() const override { return P() && P()->rightDown && !P()->rightWasDown; }
    bool IsRightReleased() const override { return P() && !P()->rightDown && P()->rightWasDown; }
    bool IsRightDown() const override { return P() && P()->rightDown; }
    bool IsRightUp() const override { return P() && !P()->rightDown; }
    bool IsMiddleUp() const override { return P() && !P()->middleDown; }
    bool IsMiddleDown() const override { return P() && P()->middleDown; }
    bool IsMiddleReleased() const override { return P() && !P()->middleDown && P()->middleWasDown; }
    bool IsMiddlePressed() const override { return P() && P()->middleDown && !P()->middleWasDown; }
    bool IsWheelUp() const override { return P() && P()->wheelUp; }
    bool IsWheelDown() const override { return P() && P()->wheelDown; }
    bool HasMoved() const override { return P() && P()->moved; }
    bool IsControlTriggered(int control) const override { return Query(0, control, !controllers.empty()); }
    bool IsControlDown(int control) const override { return Query(1, control, !controllers.empty()); }
    bool IsControlReleased(int control) const override { return Query(2, control, !controllers.empty()); }
    float GetAnalogueValue() const override { return 0.0f; }

    // ---- the frame
    // Whether something drawn over the menus takes the mouse at a point (the duel's message
    // boxes do: a click on a box is the box's, never the menu item's under it). The game installs
    // it; none takes nothing. While it answers true the menus see the mouse's buttons up, with no
    // press or release, wherever the pointer is.
    using PointerTakenHook = bool (*)(float x, float y);
    static void SetPointerTakenHook(PointerTakenHook hook);
    static PointerTakenHook GetPointerTakenHook();
    bool UpdatePointer(PointerRecord& record, bool down, float x, float y);
    bool UpdateMouse(PointerRecord& record);
    void UpdateTouches();
    // The per-frame update; the pointer item's handlers run on L.
    void Update(lua_State* L, int32_t elapsedMs);
    // Replaces the pointer item with one of that class made from the table at the absolute index
    // (0: none) on L; the input leaves touch mode.
    CLubeMenuItem* CreatePointerItem(lua_State* L, const char* className, int table);
    void DestroyPointerItem();
    CLubeMenuItem* PointerItem() const { return pointerItem; }
    qvV2 GetPointerPosition() const;
    static bool IsPointerActive(const PointerRecord* record);
    bool IsActivePointerActive() const { return IsPointerActive(activePointer); }
    bool IsHeld() const { return activePointer && activePointer->held; }
    bool AnyButtonDown() const { return P() && (P()->leftDown || P()->rightDown || P()->middleDown); }
    bool AnyButtonPressed() const { return IsLeftPressed() || IsMiddlePressed() || IsRightPressed(); }
    void NormaliseHeld();
    void LatchPress();
    // A handler took the control input: the forced controls are cleared (their cleared flag set).
    void ConsumeControls();
    bool ConsumedThisFrame() const { return consumed; }

    PointerRecord* ActivePointer() const { return activePointer; }
    const std::map<uint32_t, TouchEntry>& Touches() const { return touches; }
    std::map<uint32_t, TouchEntry>& Touches() { return touches; }
    // A multi-touch menu's pass makes each touch the active pointer in turn, then gives the
    // primary touch back, or the mouse record parked off screen with its buttons up.
    void SetActivePointer(PointerRecord* record) { activePointer = record ? record : &mouseRecord; }
    void RestorePrimaryPointer();
    // No touch entry keeps the item (it is being destroyed).
    void ForgetItem(const CLubeMenuItem* item);

    int defaultController = ANY_CONTROLLER;
    int controllerMode = LIST_MODE;
    std::vector<int> controllers;
    bool useActiveControllers = false;
    bool touchMode = true;
    PointerRecord mouseRecord;
    bool consumed = false;

private:
    const PointerRecord* P() const { return activePointer; }
    // kind 0 triggered, 1 down, 2 released, 3 value (forced controls ignored)
    bool Query(int kind, int control, bool useList) const;
    static bool Forced(int control);

    int control_triggered(IStack& stack);
    int control_value(IStack& stack);
    int control_pressed(IStack& stack);
    int control_repeating(IStack& stack);
    int use_active_controllers(IStack& stack);
    int get_pointer_coords(IStack& stack);
    int is_input_alive(IStack& stack);
    int ScriptQuery(IStack& stack, int kind);

    CLubeMenuItem* pointerItem = nullptr;
    std::map<uint32_t, TouchEntry> touches;
    PointerRecord* primaryTouch = nullptr;
    PointerRecord* activePointer = &mouseRecord;
    int32_t m_elapsed = 0;
};

} // namespace QV
