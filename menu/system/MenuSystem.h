// IMenuSystem: how the front end drives the menu system, its operations in their fixed order.
// Every operation runs on the main thread. IMenu is what the program sees of one menu;
// IDialogNotify is told when the dialog stack's content changed; IPropertyListener is given the
// name of every top-level user property that changed, once a frame in housekeeping.
#pragma once

#include <cstdint>

class IStack;

namespace QV {

struct LubeEnumEntry {
    const char* name; // a null name ends a table
    int value;
};

struct LubeViewport;
class IProperties;
class IProperty;

class IMenu {
public:
    virtual void Show() = 0;
    virtual void Hide() = 0;
    virtual ~IMenu() = default;
};

class IDialogNotify {
public:
    virtual void DialogStateChanged() = 0;

protected:
    ~IDialogNotify() = default;
};

class IPropertyListener {
public:
    virtual void PropertyChanged(const char* name) = 0;

protected:
    ~IPropertyListener() = default;
};

class IMenuSystem {
public:
    virtual void Initialise() = 0;
    virtual void Shutdown() = 0;
    virtual void Reset() = 0;
    virtual void CollectGarbage() = 0;
    // Runs a root script found under "#LUBE" ("boot"); false when it failed to load or run.
    virtual bool RunScript(const char* name) = 0;
    virtual void RegisterEnumTable(const char* name, const LubeEnumEntry* entries) = 0;
    virtual void SetScriptGlobal(const char* name, uint32_t value) = 0;
    virtual void SetAuthoredResolution(int width, int height) = 0;
    virtual void SetScreenOrigin(unsigned index, unsigned x, unsigned y) = 0;
    // A null array or a count of 0 keeps the old screens; a new set gets fresh layouts and origins.
    virtual void SetScreens(const LubeViewport* const* viewports, unsigned count) = 0;
    virtual void SetVerticalScaleClamp(bool on) = 0;
    virtual void SetHorizontalScaleClamp(bool on) = 0;
    virtual const char* GetLocale() const = 0; // the current language's two-letter code
    virtual int GetLanguage() const = 0;
    virtual void SetPlatformString(const char* text) = 0;
    virtual const char* GetPlatformString() const = 0;
    virtual void SetInputController(int index) = 0;
    virtual void SetInputControllerMode(int value) = 0;
    virtual void ClearControllers() = 0;
    virtual void AddController(int id) = 0;
    virtual int GetInputController() const = 0;
    virtual int GetControllerType() const = 0;
    // The three frame passes: update first (true when the menus hold the input), then
    // housekeeping and render.
    virtual void Housekeeping() = 0;
    virtual void Render() = 0;
    virtual bool Update() = 0;
    virtual bool IsFocusStackActive() const = 0;
    virtual bool HasFocusMenu() const = 0;
    virtual bool IsDialogActive() const = 0;
    virtual bool IsAnyPopping() const = 0;
    virtual bool IsPointerActive() const = 0;
    virtual void SetFocusStack(int index) = 0;  // out of range: nothing
    virtual int GetFocusStackIndex() const = 0; // -1 when the focus stack is none of the numbered ones
    virtual bool IsFocusMenu(const char* name) = 0;
    virtual const char* GetFocusMenuName() const = 0; // null without an active focus menu
    virtual IMenu* FindMenu(const char* name) = 0;
    virtual IMenu* PushMenuOnStack(const char* name, int index) = 0;
    virtual IMenu* PushMenuByName(const char* name) = 0;
    virtual bool ShowDialog(const char* name) = 0;
    virtual void PopAllStacks() = 0;
    virtual void PopAllDialogs() = 0;
    virtual void PopAllOnStack(int index) = 0;
    virtual void RefreshAll() = 0;
    virtual IStack& GetScriptStack() = 0;
    // Calls module.name (a missing module or function is no error), then clears the stack.
    virtual void RaiseEvent(const char* module, const char* name) = 0;
    // "a.b.f" calls f of module "a.b"; a name without a dot is a global function.
    virtual void CallScriptFunction(const char* path) = 0;
    virtual IProperties& GetUserProperties() = 0;
    virtual IProperty* LookupUserProperty(const char* name) = 0;
    virtual void RemoveUserProperty(const char* name) = 0;
    virtual IProperty* GetUserProperty(const char* name) = 0;
    virtual void AddPropertyListener(IPropertyListener* listener) = 0;
    virtual void RemovePropertyListener(IPropertyListener* listener) = 0;
    // Switching from off to on first clears every change mark of the user table.
    virtual void SetPropertyListenersEnabled(bool on) = 0;
    virtual void SetScriptOwner(void* owner) = 0;
    virtual void* GetScriptOwner() const = 0;
    virtual bool ToggleGuide() = 0;
    virtual void EnterLayoutEditMode() = 0;
    virtual void LeaveLayoutEditMode() = 0;
    virtual bool IsLayoutEditMode() const = 0;
    virtual ~IMenuSystem() = default;
};

} // namespace QV
