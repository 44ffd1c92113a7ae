// CLubeMenuStack: an ordered pile of menus on one screen. Menus are pushed on top; the focus menu
// (normally the top) takes input first; popped menus stay in the popping list, still updated and
// drawn, while their pop handler runs or they are in transition. The stack has its own part, so a
// whole stack can be moved, scaled and faded. Script class "QV_LubeMenuStack". Handlers run on
// the thread the caller gives. Main thread only.
#pragma once

#include "engine/script/LuaClass.h"
#include "menu/draw/ScreenLayout.h"

#include <string>
#include <vector>

struct lua_State;

namespace QV {

class CLubeMenu;
class CLubeMenuItem;
class CLubeMenuItemPart;
class CLubeInput;
class IDialogNotify;

class CLubeMenuStack : public CLuaClass<CLubeMenuStack> {
public:
    static const char* LuaClassName() { return "QV_LubeMenuStack"; }
    static const LuaMethodEntry<CLubeMenuStack>* LuaMethods();
    static const char* LuaGlobalName() { return "QV_LubeMenuStack"; }

    CLubeMenuStack();
    ~CLubeMenuStack() override;
    CLubeMenuStack(const CLubeMenuStack&) = delete;
    CLubeMenuStack& operator=(const CLubeMenuStack&) = delete;

    bool HoldsMenus() const { return !shown.empty() || !popping.empty(); }
    // The focus menu, none while the stack is inactive.
    CLubeMenu* FocusMenu() const { return active ? focus : nullptr; }

    void Push(lua_State* L, CLubeMenu* menu);
    void PushMenu(lua_State* L, CLubeMenu* menu);
    CLubeMenu* PopMenu(lua_State* L);
    CLubeMenu* Pop(lua_State* L);
    CLubeMenu* PrePop(lua_State* L);
    void PopTo(lua_State* L, CLubeMenu* menu);
    void PopAll(lua_State* L);
    void BringToTop(lua_State* L, CLubeMenu* menu);
    void SendToBottom(lua_State* L, CLubeMenu* menu);
    bool Contains(const CLubeMenu* menu) const;
    // 1 the bottom, -1 the top; null out of range or for 0.
    CLubeMenu* GetMenuAt(int index) const;

    void SetFocusMenu(lua_State* L, CLubeMenu* menu, bool reselect);
    void SetHasFocus(lua_State* L, bool on);
    void RefreshFocus(lua_State* L);

    void Update(lua_State* L, int32_t elapsedMs);
    void Render(const DrawState& state);
    bool DispatchInput(lua_State* L, CLubeInput* input);
    bool DispatchPointer(lua_State* L, CLubeInput* input);
    bool HasCapturingMenu() const;
    // The topmost visible item under the point in the first visible menu from the top that is the
    // top menu or visible in the stack; lower menus are not tried.
    CLubeMenuItem* HitTest(const qvV2& point);
    // Takes the menu out of both lists (its focus too) without any handler.
    void Remove(const CLubeMenu* menu);
    // Drops the menus marked for deletion from both lists.
    void RemoveMarked();
    void Dump(lua_State* L, bool details);
    void Clear();

    CLubeMenuItemPart* part = nullptr;
    bool focusWhilePopping = false;
    bool pointerRefocus = false;
    bool focusChanged = false;
    bool pointerOver = false;
    std::vector<CLubeMenu*> shown;
    std::vector<CLubeMenu*> popping; // oldest first
    CLubeMenu* focus = nullptr;
    int screen = 0;
    bool hasFocus = false; // this is the menu system's focus (or dialog) stack
    bool active = true;    // inactive: neither updated nor drawn nor given input
    IDialogNotify* notify = nullptr;

private:
    void ReplaceFocus(lua_State* L, CLubeMenu* menu);
    void Notify();
    void PopHandlers(lua_State* L, CLubeMenu* menu);

    int set_screen(IStack& stack);
    int pop(IStack& stack);
    int push(IStack& stack);
    int push_menu(IStack& stack);
    int pop_menu(IStack& stack);
    int pop_to(IStack& stack);
    int get_focus_menu(IStack& stack);
    int pop_all(IStack& stack);
    int enable_focus_while_popping(IStack& stack);
    int is_focus_while_popping(IStack& stack);
    int refresh(IStack& stack);
    int clear(IStack& stack);
    int dump(IStack& stack);
    int bring_menu_to_top(IStack& stack);
    int send_menu_to_bottom(IStack& stack);
    int get_menu_at(IStack& stack);
    int get_stack_size(IStack& stack);
    int get_position(IStack& stack);
    int set_position(IStack& stack);
    int pause(IStack& stack);
    int resume(IStack& stack);
    int contains_menu(IStack& stack);
};

} // namespace QV
