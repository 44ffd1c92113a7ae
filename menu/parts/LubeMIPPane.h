// CLubeMIPPane ("menu pane"): a part that shows a whole menu inside an item of another menu and
// drives it: update, drawing, control and pointer input, tool tips, property watches and focus
// all go on to the inner menu. The owner menu and item are the ones that made the pane. An
// anonymous menu given to a pane belongs to the pane from then on and goes with it. Main thread
// only.
#pragma once

#include "engine/script/LuaClass.h"
#include "menu/parts/MenuItemPart.h"

struct lua_State;

namespace QV {

class CLubeMenu;

class CLubeMIPPane : public CLuaClass<CLubeMIPPane>, public CLubeMenuItemPart {
public:
    static const char* LuaClassName() { return "QV_LubeMIPMenuContainer"; }
    static const LuaMethodEntry<CLubeMIPPane>* LuaMethods();
    static const char* LuaGlobalName() { return nullptr; }

    // The item that holds the pane (its menu is the owner menu); either may be null.
    explicit CLubeMIPPane(CLubeMenuItem* ownerItem);
    ~CLubeMIPPane() override;

    // ---- part slots
    int CallMethodById(int methodNumber, IStack& stack) override;
    void UpdateSelf(int32_t elapsedMs) override;
    void Render(const DrawState& state) override;
    bool HandleInput(int control) override;
    bool HandlePointer(const qvV2& point, int input) override;
    const char* GetToolTip() const override;
    CLubeMenuItem* FindItemUnderPointer(float a, float b) override;
    void CheckPropertyWatches(IProperties* properties) override;
    void OnMenuFocus(bool focused) override;
    void GetTypeName(const char*& name, const char*& subname) const override;
    void PushToScript(IStack& stack) override;

    // Replaces the inner menu (null: none). The one it had loses its pane link and is deleted
    // when the pane owned it. False, and nothing changes, when the menu would show itself: it
    // is the owner menu or holds the pane somewhere up its chain of panes.
    bool SetMenu(lua_State* L, CLubeMenu* menu);
    CLubeMenu* Menu() const { return m_menu; }
    CLubeMenu* OwnerMenu() const { return m_ownerMenu; }
    void ShowFocus(lua_State* L);
    void HideFocus(lua_State* L);
    // The inner menu is being destroyed elsewhere: the pane lets go of it.
    void MenuDying(const CLubeMenu* menu);

    bool notifyParentInput = true;

private:
    lua_State* Thread() const;
    void Release();

    int set_menu(IStack& stack);
    int get_menu(IStack& stack);
    int do_push(IStack& stack);
    int do_pop(IStack& stack);
    int send_message(IStack& stack);
    int send_item_message(IStack& stack);
    int show_focus(IStack& stack);
    int hide_focus(IStack& stack);
    int refresh(IStack& stack);
    int get_screen_size(IStack& stack);
    int get_parent_input_notify(IStack& stack);
    int set_parent_input_notify(IStack& stack);

    CLubeMenu* m_ownerMenu = nullptr;
    CLubeMenu* m_menu = nullptr;
    CLubeMenuItem* m_ownerItem = nullptr;
};

} // namespace QV
