// IMenuSystem: how the front end drives the menu system. Every operation runs on the main
// thread.
#pragma once

#include <cstdint>

class IStack;

namespace QV {

struct LubeEnumEntry {
    const char* name; // a null name ends a table
    int value;
};

class IMenuSystem {
public:
    virtual ~IMenuSystem() = default;
    virtual void Initialise() = 0;
    virtual void Shutdown() = 0;
    virtual void Reset() = 0;
    virtual void CollectGarbage() = 0;
    // Runs a root script found under "#LUBE" ("boot"); false when it failed to load or run.
    virtual bool RunScript(const char* name) = 0;
    virtual void RegisterEnumTable(const char* name, const LubeEnumEntry* entries) = 0;
    virtual void SetScriptGlobal(const char* name, uint32_t value) = 0;
    virtual void SetAuthoredResolution(int width, int height) = 0;
    virtual void SetPlatformString(const char* text) = 0;
    virtual const char* GetPlatformString() const = 0;
    virtual void SetInputController(int index) = 0;
    virtual void SetInputControllerMode(int value) = 0;
    virtual void ClearControllers() = 0;
    virtual void AddController(int id) = 0;
    virtual int GetInputController() const = 0;
    virtual int GetControllerType() const = 0;
    virtual IStack& GetScriptStack() = 0;
    // Calls module.name (a missing module or function is no error), then clears the stack.
    virtual void RaiseEvent(const char* module, const char* name) = 0;
    // "a.b.f" calls f of module "a.b"; a name without a dot is a global function.
    virtual void CallScriptFunction(const char* path) = 0;
    virtual void SetScriptOwner(void* owner) = 0;
    virtual void* GetScriptOwner() const = 0;
    virtual bool ToggleGuide() = 0;
    virtual void EnterLayoutEditMode() = 0;
    virtual void LeaveLayoutEditMode() = 0;
    virtual bool IsLayoutEditMode() const = 0;
};

} // namespace QV
