// CLube: the menu system. It owns the menu script state and publishes the menu classes and
// globals in it.
//
// What a caller must know:
// - Menu scripts are data: they run in a script machine of their own, made as the card scripts'
//   machines are (no io or os, a debug table of traceback and getinfo only, no host file loading,
//   no compiled chunks from loose files), with modules and root scripts found under "#LUBE".
// - Every native call into the menu scripts runs protected under the instruction budget, one run
//   per top-level call: a script that loops for ever is stopped with a script error naming its
//   chunk, the error and its traceback are reported, and the caller goes on.
// - Main thread only (debug builds assert it).
#pragma once

#include "menu/draw/ScreenLayout.h"
#include "menu/system/MenuSystem.h"

#include <memory>

struct lua_State;
#include <set>
#include <string>
#include <vector>

namespace QV {

class CLua;
class CLubeCmd;
class CLubeInput;
class CLubeProperties;
class IProperties;
class IProperty;
class CLubeMenuStack;
class CLubeMIPDataManager;
class CLubeMenu;
class CLubeMenuItemPart;
class CLubeMenuItem;

// Every live menu system forgets the item (its edited item, its floating part in the item's tree).
void qv_Lube_ItemDying(const CLubeMenuItem* item);
// A part is being destroyed: no live menu system keeps it as its floating part.
void qv_Lube_PartDying(const CLubeMenuItemPart* part);
// The input object of the newest live menu system (the program runs one), for parts that hand
// input on to objects outside the menus; null when there is none.
CLubeInput* qv_Lube_CurrentInput();

class CLube : public IMenuSystem, public IDialogNotify {
public:
    CLube();
    ~CLube() override;
    CLube(const CLube&) = delete;
    CLube& operator=(const CLube&) = delete;

    void Initialise() override;
    void Shutdown() override;
    void Reset() override;
    void CollectGarbage() override;
    bool RunScript(const char* name) override;
    void RegisterEnumTable(const char* name, const LubeEnumEntry* entries) override;
    void SetScriptGlobal(const char* name, uint32_t value) override;
    void SetAuthoredResolution(int width, int height) override;
    void SetScreenOrigin(unsigned index, unsigned x, unsigned y) override;
    void SetScreens(const LubeViewport* const* viewports, unsigned count) override;
    void SetVerticalScaleClamp(bool on) override;
    void SetHorizontalScaleClamp(bool on) override;
    const char* GetLocale() const override;
    int GetLanguage() const override;
    void SetPlatformString(const char* text) override;
    const char* GetPlatformString() const override;
    void SetInputController(int index) override;
    void SetInputControllerMode(int value) override;
    void ClearControllers() override;
    void AddController(int id) override;
    int GetInputController() const override;
    int GetControllerType() const override;
    void Housekeeping() override;
    void Render() override;
    // What the game draws over every menu but under the menus' pointer (the duel's message boxes
    // and context menu), run once in each Render before the pointer; none installed: nothing.
    using OverlayHook = void (*)();
    static void SetOverlayHook(OverlayHook hook);
    bool Update() override;
    bool IsFocusStackActive() const override;
    bool HasFocusMenu() const override;
    bool IsDialogActive() const override;
    bool IsAnyPopping() const override;
    bool IsPointerActive() const override;
    void SetFocusStack(int index) override;
    int GetFocusStackIndex() const override;
    bool IsFocusMenu(const char* name) override;
    const char* GetFocusMenuName() const override;
    IMenu* FindMenu(const char* name) override;
    IMenu* PushMenuOnStack(const char* name, int index) override;
    IMenu* PushMenuByName(const char* name) override;
    bool ShowDialog(const char* name) override;
    void PopAllStacks() override;
    void PopAllDialogs() override;
    void PopAllOnStack(int index) override;
    void RefreshAll() override;
    IStack& GetScriptStack() override;
    void RaiseEvent(const char* module, const char* name) override;
    void CallScriptFunction(const char* path) override;
    IProperties& GetUserProperties() override;
    IProperty* LookupUserProperty(const char* name) override;
    void RemoveUserProperty(const char* name) override;
    IProperty* GetUserProperty(const char* name) override;
    void AddPropertyListener(IPropertyListener* listener) override;
    void RemovePropertyListener(IPropertyListener* listener) override;
    void SetPropertyListenersEnabled(bool on) override;
    void SetScriptOwner(void* owner) override;
    void* GetScriptOwner() const override;
    bool ToggleGuide() override;
    void EnterLayoutEditMode() override;
    void LeaveLayoutEditMode() override;
    bool IsLayoutEditMode() const override;

    // The dialog stack's content changed: when whether a dialog is up differs from what the menus
    // were last told, they are told.
    void DialogStateChanged() override;

    // The menu of that name ("ANONYMOUS" for a nameless one) or source file; when none has it
    // the name is required as a module (menu scripts make their menus when they are required)
    // and the list searched once more. Null when nothing matches; a name that loaded no menu is
    // not required again until the scripts are reloaded or reset.
    CLubeMenu* FindLubeMenu(const char* name);
    // The menus list only, nothing loaded; marked menus are not found.
    CLubeMenu* FindListedMenu(const char* name) const;
    // ui:create_menu: the menu of the table's name made again, or a new one entered in the list.
    CLubeMenu* CreateMenu(lua_State* L, const char* className, int table);
    // ui:create_anonymous_menu: kept on a side list of its own, deleted by purge and shut-down.
    CLubeMenu* CreateAnonymousMenu(lua_State* L, const char* className, int table);
    // Marks the menu for deletion: it leaves the stacks and is deleted in the next housekeeping.
    void MarkForDeletion(CLubeMenu* menu);
    // ui:destroy_menu_wild: marks the menus of every loaded module whose name matches the
    // pattern (a Lua pattern); the failed names are forgotten.
    void DestroyMenusMatching(const char* pattern);
    // Deletes every menu and the pointer item (ui:purge).
    void PurgeMenus();
    void DeleteMarkedMenus();
    const std::vector<CLubeMenu*>& Menus() const { return m_menus; }
    // A menu or item is being freed: every pointer the system keeps to it is cleared.
    void ForgetMenu(const CLubeMenu* menu);
    void ForgetItem(const CLubeMenuItem* item);
    // The thread the frame passes raise handlers on.
    lua_State* PassThread() const;
    // Drops every menu module and "types" from the script state and requires them again.
    void ReloadScripts();

    // Recomputes every screen's layout; true when any changed (the asset folders are then chosen
    // again).
    bool ComputeLayouts();
    const ScreenLayout* Layout(unsigned index) const { return index < m_layouts.size() ? &m_layouts[index] : nullptr; }

    // The numbered stacks made again, count of them (at least one): the first becomes the focus
    // stack and the previous focus stack.
    void InitialiseStacks(unsigned count);
    CLubeMenuStack* Stack(int index) const;
    unsigned StackCount() const { return unsigned(m_stacks.size()); }
    CLubeMenuStack& DialogStack() { return *m_dialogStack; }
    CLubeMenuStack* FocusStack() const { return m_focusStack; }
    CLubeMenuStack* PreviousFocusStack() const { return m_previousFocus; }
    // Makes the stack the focus stack: the old one loses its focus flag, the new one gains it.
    void SetFocusStackTo(CLubeMenuStack* stack);

    // ui:show_dialog: "on_dialog", then the menu pushed on the dialog stack with focus.
    void ShowDialogMenu(lua_State* L, CLubeMenu* menu);
    void SetPointerScreen(unsigned screen) { m_pointerScreen = m_primaryScreen = screen; }
    void SetPrimaryScreen(unsigned screen) { m_primaryScreen = screen; }
    unsigned PointerScreen() const { return m_pointerScreen; }
    unsigned ScreenCount() const { return unsigned(m_viewports.size()); }
    qvV2 ScreenOrigin(unsigned index) const { return index < m_origins.size() ? m_origins[index] : qvV2{0, 0}; }
    bool GuideShown() const { return m_guideShown; }
    void SetGuideShown(bool on) { m_guideShown = on; }
    // The tooltip table's update of housekeeping, at once.
    void CheckTooltips();
    // How many zero-distance mouse moves consumed input has asked for (none is injected here).
    int ZeroMoveRequests() const { return m_zeroMoves; }
    CLubeMenuItem* EditedItem() const { return m_editedItem; }

    // The part drawn above every menu (none: nothing); not owned.
    void SetFloatingPart(CLubeMenuItemPart* part) { m_floatingPart = part; }
    CLubeMenuItemPart* FloatingPart() const { return m_floatingPart; }
    unsigned PrimaryScreen() const { return m_primaryScreen; }

    // Where Initialise finds the controls it publishes as "CONTROL_<name>": by default the input
    // system's control table; tests hand in a table of their own.
    using ControlCount = int (*)();
    using ControlName = const char* (*)(int index);
    void SetControlSource(ControlCount count, ControlName name);

    CLubeProperties& UserProperties() { return *m_properties; }
    CLubeProperties& TooltipProperties() { return *m_tooltip; }

    CLua& ScriptState() { return *m_state; }
    CLua& ScriptContext() { return *m_context; }
    CLubeInput* Input() const { return m_input.get(); }

private:
    void BuildLuaState();
    template <class T>
    void PublishObject(const char* global, T* object);
    void DeliverPropertyChanges();
    // The stack that takes the focus: the dialog stack while it holds menus and is active, else
    // the focus stack.
    CLubeMenuStack* FocusCandidate() const;
    // Controller type from this frame's pointer and devices; true when it changed.
    bool RecomputeControllerType();
    bool LayoutEditPass();
    void FocusHandOver(lua_State* L);

    std::unique_ptr<CLua> m_state;
    std::unique_ptr<CLua> m_context;
    std::unique_ptr<CLubeCmd> m_cmd;
    std::unique_ptr<CLubeInput> m_input;
    std::vector<CLubeMenu*> m_menus;     // creation order; owned
    std::vector<CLubeMenu*> m_anonymous; // owned
    std::set<std::string> m_failedNames; // names that loaded no menu
    std::unique_ptr<CLubeProperties> m_properties;
    std::unique_ptr<CLubeProperties> m_tooltip;
    std::vector<std::unique_ptr<CLubeMenuStack>> m_stacks;
    // Stacks replaced while an input dispatch may still be walking them (a script's
    // initialise_stacks from a handler): emptied, kept until the next update starts.
    std::vector<std::unique_ptr<CLubeMenuStack>> m_retiredStacks;
    std::unique_ptr<CLubeMenuStack> m_dialogStack;
    CLubeMenuStack* m_focusStack = nullptr;
    CLubeMenuStack* m_previousFocus = nullptr;
    bool m_dialogActive = false;
    std::set<IPropertyListener*> m_listeners;
    bool m_listenersEnabled = true;
    CLubeMenuItemPart* m_floatingPart = nullptr;
    bool m_holdsServices = false;
    std::vector<const LubeViewport*> m_viewports;
    std::vector<qvV2> m_origins;
    std::vector<ScreenLayout> m_layouts;
    unsigned m_pointerScreen = 0;
    unsigned m_primaryScreen = 0;
    bool m_verticalClamp = false;
    bool m_horizontalClamp = false;
    ControlCount m_controlCount = nullptr;
    ControlName m_controlName = nullptr;
    std::string m_platform = "PC";
    void* m_scriptOwner = nullptr;
    bool m_guideShown = false;
    bool m_shutDown = false;
    bool m_heldOutside = false;
    int m_zeroMoves = 0;
    CLubeMenuItem* m_editedItem = nullptr;
    qvV2 m_editPointer{0, 0};
};

} // namespace QV
