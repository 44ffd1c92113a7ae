// CLubeMenu: one screen of the menu layer. It owns its items (in creation order, which is the
// navigation order, and in drawing order), one root part with the menu's own transform, colour
// and visibility, its selection and activated item, and the index of its script class, whose
// twelve handlers it calls with the menu first. "on_push" and "on_pop" run as coroutines that may
// yield: while one is suspended the menu is in transition, and every update resumes it once.
// Objects a handler destroys while native frames still use them are kept until the outermost
// dispatch ends (DispatchScope); their script proxies die at once. Main thread only.
#pragma once

#include "engine/script/LuaClass.h"
#include "menu/draw/ScreenLayout.h"
#include "menu/system/MenuItemList.h"
#include "menu/system/MenuScriptThread.h"
#include "menu/system/MenuSystem.h"

#include <cstdint>
#include <memory>
#include <string>

struct lua_State;

namespace QV {

class CLube;
class CLubeInput;
class CLubeMenuItem;
class CLubeMenuItemPart;
class CLubeMIPPane;
class CLubeProperties;

class CLubeMenu : public CLuaClass<CLubeMenu>, public IMenu {
public:
    static const char* LuaClassName() { return "QV_LubeMenu"; }
    static const LuaMethodEntry<CLubeMenu>* LuaMethods();
    static const char* LuaGlobalName() { return "QV_LubeMenu"; }

    enum Handler {
        INITIALISE,
        ON_DIALOG,
        ON_PUSH,
        ON_POP,
        ON_FOCUS,
        ON_MOUSE_OVER_ITEM,
        ON_MOUSE,
        ON_INPUT,
        ON_UPDATE,
        ON_REFRESH,
        ON_MESSAGE,
        ON_ITEM_EVENT,
    };
    enum Direction { UP,
                     DOWN,
                     LEFT,
                     RIGHT };

    // Made from the table at the absolute index on L ("initialise" is raised with it).
    CLubeMenu(CLube& owner, lua_State* L, const char* className, int table);
    ~CLubeMenu() override;
    CLubeMenu(const CLubeMenu&) = delete;
    CLubeMenu& operator=(const CLubeMenu&) = delete;

    // Clears the menu (items, root part, name, fields) and builds it again from class and table.
    void Reinitialise(lua_State* L, const char* className, int table);

    void Show() override;
    void Hide() override;

    // ---- the stacks' operations
    void Push(lua_State* L);
    void Pop(lua_State* L);
    void Update(lua_State* L, int32_t elapsedMs);
    void CheckPropertyWatch(CLubeProperties& properties);
    bool HandleControlInput(lua_State* L, CLubeInput* input);
    bool HandlePointer(lua_State* L, CLubeInput* input, bool dragging);
    // The per-pointer fields one pointer pass works on: the menu's own for the mouse and the
    // pointer item.
    struct PointerFields {
        CLubeMenuItem** selected;
        CLubeMenuItem** hovered;
        CLubeMenuItem** dragItem;
        CLubeMenuItem** dragTarget;
        bool* latched;
    };
    bool HandlePointerOnce(lua_State* L, const PointerFields& p, const qvV2& position, CLubeInput* input);
    // Each touch point of a multi-touch menu with its own fields; true when any touch holds a
    // selected item.
    bool HandleTouches(lua_State* L, CLubeInput* input);
    void DragStart(lua_State* L, CLubeMenuItem* item, CLubeMenuItem* target);
    void DragEnd(lua_State* L);
    void DragAbort(lua_State* L);
    void DragStop();
    void RefreshTooltip();
    // The frontmost visible item that contains the point (screen pixels); it becomes pointerItem.
    CLubeMenuItem* PickItem(const qvV2& point);
    void Render(const DrawState& parent);
    void SetDialogShown(bool shown);
    void SetActiveInStack(lua_State* L, bool flag);
    bool IsInTransition() const;
    bool IsDragActive() const { return dragItem || dragTarget; }
    bool CapturesInput() const { return isStackCapture; }

    // Calls the handler with the menu in front of the values above base; results replace them.
    int RaiseEvent(lua_State* L, int base, int index);
    // Calls the handler function and the `leading - 1` values pushed after it above the caller's
    // `arguments` values (from base + 1), with those values after them; reports a failure. The
    // results stay above base; answers their count.
    static int CallHandler(lua_State* L, int base, int arguments, int leading);
    void Raise(lua_State* L, int index);
    void RaiseCoroutineEvent(lua_State* L, int index);
    // add_items: the array at the absolute index.
    void AddItems(lua_State* L, int list);
    void DeleteItems(lua_State* L);
    // "%s\t%s\t%s": seven flag characters, the name and the class name.
    std::string DumpLine(lua_State* L, bool top) const;
    void Dump(lua_State* L);
    const char* DisplayName() const { return name.empty() ? "ANONYMOUS" : name.c_str(); }
    bool HasHandler(lua_State* L, int index) const;

    // ---- selection and navigation
    void Select(lua_State* L, CLubeMenuItem* item, bool force);
    void ClearSelection(lua_State* L);
    CLubeMenuItem* FindNext(bool strict, int32_t group, CLubeMenuItem* from) const;
    CLubeMenuItem* FindPrevious(bool strict, int32_t group, CLubeMenuItem* from) const;
    CLubeMenuItem* FindFirst(bool strict, int32_t group) const;
    CLubeMenuItem* FindLast(bool strict, int32_t group) const;
    CLubeMenuItem* FindNextInGroup(bool strict, int32_t group, CLubeMenuItem* from) const;
    CLubeMenuItem* FindPreviousInGroup(bool strict, int32_t group, CLubeMenuItem* from) const;
    bool SelectNext(lua_State* L);
    bool SelectPrevious(lua_State* L);
    bool SelectNextInGroup(lua_State* L, int32_t group);
    bool SelectPreviousInGroup(lua_State* L, int32_t group);
    // The item a directional move would select, or null.
    CLubeMenuItem* FindInDirection(int direction) const;
    bool SelectInDirection(lua_State* L, int direction);
    void Activate(lua_State* L, CLubeMenuItem* item);
    bool ActivateSelected(lua_State* L);
    bool ActivateNext(lua_State* L, int32_t group);
    bool ActivatePrevious(lua_State* L, int32_t group);
    void StealthActivate(lua_State* L, CLubeMenuItem* item);
    void DeactivateGroup(lua_State* L, int32_t group);
    void EnableItem(lua_State* L, int32_t id);
    void DisableItem(lua_State* L, int32_t id);
    void EnableGroup(lua_State* L, int32_t group);
    void DisableGroup(lua_State* L, int32_t group);
    void SetFocus(lua_State* L, bool focus, bool restore);
    void RaiseFocus(lua_State* L, bool focus);
    void WaitForItemEvent(CLubeMenuItem* item, int32_t event);
    void ItemEvent(lua_State* L, CLubeMenuItem* item, uint32_t event);
    void EnsureSelection(lua_State* L);

    // An item of this menu is being destroyed: every pointer to it is cleared.
    void ForgetItem(const CLubeMenuItem* item);
    CLube& Owner() const { return m_owner; }

    // ---- deferred destruction
    class DispatchScope {
    public:
        DispatchScope();
        ~DispatchScope();
        DispatchScope(const DispatchScope&) = delete;
        DispatchScope& operator=(const DispatchScope&) = delete;
    };
    // Deleted when the outermost dispatch ends (at once outside any).
    static void Bury(CLubeMenu* menu);
    static void Bury(CLubeMenuItem* item);
    static bool InDispatch();

    MenuItemList items;
    MenuItemList drawOrder;
    CLubeMenuItem* selected = nullptr;
    CLubeMenuItem* hovered = nullptr;
    CLubeMenuItem* lastSelected = nullptr;
    CLubeMenuItem* pointerItem = nullptr;
    CLubeMenuItem* activeItem = nullptr;
    // The usable item the left button went down on; a release on the same item activates it.
    CLubeMenuItem* pressedItem = nullptr;
    CLubeMenuItem* waitItem = nullptr;
    int32_t waitEvent = 0;
    int32_t scriptClass = -1;
    CLubeMenuItemPart* rootPart = nullptr;
    bool isVisibleInStack = false;
    bool isActiveInStack = false;
    bool isFreeFocus = false;
    bool isMouseCapture = false;
    bool debugView = false;
    bool watchesProperty = false;
    bool isInputListener = false;
    bool isStackTransparent = false;
    bool isStackCapture = false;
    bool isFixedOrder = false;
    bool isMultitouch = false;
    std::string watchedProperty = "*";
    bool refreshRequested = false;
    bool focused = false;
    bool lastInputConsumed = false;
    bool itemLatched = false;
    bool selectionWrapping = true;
    bool tooltipsActive = false;
    int32_t verticalSpacing = 0;
    int32_t horizontalSpacing = 0;
    std::string name;
    bool transitionFlag = false;
    std::unique_ptr<MenuScriptThread> eventThread;
    CLubeMenuItem* dragItem = nullptr;
    CLubeMenuItem* dragTarget = nullptr;
    qvV2 dragStart{0, 0};
    qvV2 dragPointer{0, 0};
    bool dragJustStarted = false;
    CLubeMenu* parentMenu = nullptr;
    // The menu pane that shows this menu inside another menu, and whether that pane owns it
    // (set by the pane only; an owned menu goes with its pane).
    CLubeMIPPane* parentPane = nullptr;
    bool ownedByPane = false;
    std::string sourceFile;
    int32_t sourceLine = 0;
    bool anonymous = false;
    bool markedForDeletion = false;

private:
    void SetHovered(lua_State* L, CLubeMenuItem*& hovered, CLubeMenuItem* item, bool leftDown);
    void ReportOverItem(lua_State* L, CLubeMenuItem* item);
    void ReportMouse(lua_State* L, CLubeInput* input, const qvV2& local);
    // The usable item a click at the point lands on: the selected item while it holds the
    // pointer (as the hover walk does), else the frontmost usable item; never the dragged one.
    CLubeMenuItem* ClickedItem(const qvV2& point, CLubeMenuItem* selected, bool latched) const;
    void ClearParentDrag();
    void Initialise(lua_State* L, const char* className, int table);
    void ResetFields();
    bool IsCandidate(const CLubeMenuItem* item, bool strict, int32_t group) const;
    bool SelectByIndexOrId(IStack& stack, bool byId);

    int add_item(IStack& stack);
    int add_items(IStack& stack);
    int delete_items(IStack& stack);
    int get_item_count(IStack& stack);
    int get_item_by_index(IStack& stack);
    int get_item_by_id(IStack& stack);
    int get_selected_item(IStack& stack);
    int get_selected_item_index(IStack& stack);
    int get_active_item(IStack& stack);
    int select_item(IStack& stack);
    int select_item_by_id(IStack& stack);
    int select_item_by_index(IStack& stack);
    int select_next_item(IStack& stack);
    int select_previous_item(IStack& stack);
    int select_next_group_item(IStack& stack);
    int select_previous_group_item(IStack& stack);
    int get_next_item(IStack& stack);
    int get_previous_item(IStack& stack);
    int select_up_item(IStack& stack);
    int select_down_item(IStack& stack);
    int select_left_item(IStack& stack);
    int select_right_item(IStack& stack);
    int activate_selected_item(IStack& stack);
    int activate_item(IStack& stack);
    int activate_next_item(IStack& stack);
    int activate_previous_item(IStack& stack);
    int set_selection_wrapping(IStack& stack);
    int get_selection_wrapping(IStack& stack);
    int enable_item(IStack& stack);
    int disable_item(IStack& stack);
    int wait_for_item_event(IStack& stack);
    int item_event(IStack& stack);
    int send_message(IStack& stack);
    int refresh(IStack& stack);
    int show(IStack& stack);
    int hide(IStack& stack);
    int is_visible(IStack& stack);
    int is_in_transition(IStack& stack);
    int set_active_in_stack(IStack& stack);
    int is_active_in_stack(IStack& stack);
    int get_name(IStack& stack);
    int get_type(IStack& stack);
    int dump(IStack& stack);
    int reset_forced_controllers(IStack& stack);

    CLube& m_owner;
};

} // namespace QV
