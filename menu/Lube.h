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

#include "menu/MenuSystem.h"
#include "menu/ScreenLayout.h"

#include <memory>
#include <string>
#include <vector>

namespace QV {

class CLua;
class CLubeCmd;
class CLubeInput;
class CLubeSoundInterface;
class CLubeGFXInterface;
class CLubeParticleManagerInterface;
class CLubeProperties;
class IProperties;
class IProperty;
class CLubeMenuStack;
class CLubeMIPDataManager;
class CLubeMenu;

class CLube : public IMenuSystem {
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
    void SetPlatformString(const char* text) override;
    const char* GetPlatformString() const override;
    void SetInputController(int index) override;
    void SetInputControllerMode(int value) override;
    void ClearControllers() override;
    void AddController(int id) override;
    int GetInputController() const override;
    int GetControllerType() const override;
    IStack& GetScriptStack() override;
    void RaiseEvent(const char* module, const char* name) override;
    void CallScriptFunction(const char* path) override;
    void SetScriptOwner(void* owner) override;
    void* GetScriptOwner() const override;
    bool ToggleGuide() override;
    void EnterLayoutEditMode() override;
    void LeaveLayoutEditMode() override;
    bool IsLayoutEditMode() const override;

    // The menu of that name ("ANONYMOUS" for a nameless one) or source file; when none has it
    // the name is required as a module (menu scripts make their menus when they are required)
    // and the list searched once more. Null when nothing matches.
    CLubeMenu* FindMenu(const char* name);
    // Drops every menu module and "types" from the script state and requires them again.
    void ReloadScripts();

    // The screens the menus are drawn on: a null array or a count of 0 keeps the old ones; a
    // new set gets fresh layouts and origins at 0, 0.
    void SetScreens(const LubeViewport* const* viewports, unsigned count);
    void SetScreenOrigin(unsigned index, unsigned x, unsigned y);
    void SetVerticalScaleClamp(bool on);
    void SetHorizontalScaleClamp(bool on);
    // Recomputes every screen's layout; true when any changed (the asset folders are then chosen
    // again).
    bool ComputeLayouts();
    const ScreenLayout* Layout(unsigned index) const { return index < m_layouts.size() ? &m_layouts[index] : nullptr; }

    // Where Initialise finds the controls it publishes as "CONTROL_<name>": by default the input
    // system's control table; tests hand in a table of their own.
    using ControlCount = int (*)();
    using ControlName = const char* (*)(int index);
    void SetControlSource(ControlCount count, ControlName name);

    IProperties& GetUserProperties();
    IProperty* LookupUserProperty(const char* name);
    void RemoveUserProperty(const char* name);
    IProperty* GetUserProperty(const char* name);
    CLubeProperties& UserProperties() { return *m_properties; }
    CLubeProperties& TooltipProperties() { return *m_tooltip; }

    CLua& ScriptState() { return *m_state; }
    CLua& ScriptContext() { return *m_context; }
    CLubeInput* Input() const { return m_input.get(); }

private:
    void BuildLuaState();
    template <class T>
    void PublishObject(const char* global, T* object);

    std::unique_ptr<CLua> m_state;
    std::unique_ptr<CLua> m_context;
    std::unique_ptr<CLubeCmd> m_cmd;
    std::unique_ptr<CLubeInput> m_input;
    std::unique_ptr<CLubeSoundInterface> m_sound;
    std::unique_ptr<CLubeGFXInterface> m_graphics;
    std::unique_ptr<CLubeParticleManagerInterface> m_particles;
    std::unique_ptr<CLubeProperties> m_properties;
    std::unique_ptr<CLubeProperties> m_tooltip;
    std::unique_ptr<CLubeMenuStack> m_dialogStack;
    bool m_holdsAnimationData = false;
    bool m_holdsFontList = false;
    std::vector<const LubeViewport*> m_viewports;
    std::vector<qvV2> m_origins;
    std::vector<ScreenLayout> m_layouts;
    bool m_verticalClamp = false;
    bool m_horizontalClamp = false;
    ControlCount m_controlCount = nullptr;
    ControlName m_controlName = nullptr;
    std::string m_platform = "PC";
    void* m_scriptOwner = nullptr;
    bool m_guideShown = false;
    bool m_shutDown = false;
};

} // namespace QV
