// CInput: the game's controls over the input system's control layer. Every input the game
// reacts to is a control, a number 0..233 with a short name (the section name of the binding
// files, "QUIT") and a control name ("CONTROL_QUIT", by which the front end's control groupings
// name it). CInput loads the binding files in their order of precedence (the defaults in
// "\Controls_general.txt", the mouse mappings of "controls_mouse.txt", the user's file in the
// profile folder, then the mouse mappings again), mirrors each control's first six bindings for
// the main seat, saves the user's bindings, carries out the front end's key re-binding and turns
// a binding into display text.
//
// What a caller must know:
// - Initialise answers 0, or RESULT_NO_DEFAULTS (20) when the defaults could not be read (the
//   control table is filled all the same, the mappings are empty).
// - A binding slot holds one key name ("PC_A") or a combination of names joined by ",".
// - The user's file is "<account>_Controls.txt" in the host folder the profile hook gives (the
//   player data's profile folder); without the hook there is no user file. A missing one keeps
//   the defaults. Saving goes through the control layer, which replaces the file whole only once
//   the new one is written (SaveUserBindings answers 0 or the file layer's error).
// - Re-binding works on the front end's ReBindState: a reserved key, the key the group already
//   has or a name without the "PC" prefix is refused; a key another group's first control holds
//   is swapped with that group.
// - One object at a time, reached through CInput::Get(); main thread only.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

class CInput {
public:
    static constexpr int32_t CONTROL_COUNT = 234;
    static constexpr int32_t BINDING_SLOTS = 6;
    static constexpr int32_t RESULT_NO_DEFAULTS = 20;
    static constexpr int32_t CONTROL_QUIT = 0;
    static constexpr int32_t CONTROL_TOGGLE_MOUSE_CAM = 91;
    static constexpr const char* GENERAL_FILE = "\\Controls_general.txt";

    // One group of the front end's controls ("\Configs\Controls_groupings.txt").
    struct ControlGroup {
        std::string name;
        std::vector<int32_t> controls;
    };
    // The front end's re-binding screen.
    struct ReBindState {
        std::vector<ControlGroup> groups;
        std::string group; // the group being re-bound ("" none)
        bool waiting = false;
        bool refused = false;
    };

    CInput();
    ~CInput();
    CInput(const CInput&) = delete;
    CInput& operator=(const CInput&) = delete;
    static CInput* Get();

    int32_t Initialise();
    int32_t FindControl(const char* controlName) const;
    const char* GetShortName(int32_t control) const;
    // The short name of a control id without an object (null outside 0..233).
    static const char* ShortNameOf(int32_t control);
    const char* GetControlName(int32_t control) const;
    // The binding in a slot, or null (an empty slot, an id above 233, a slot above 5).
    const char* GetBindingName(int32_t control, int32_t slot) const;

    void LoadUserBindings();
    int32_t SaveUserBindings();
    void LoadGeneralBindings();
    void LoadMouseBindings();
    std::string UserBindingsPath() const;

    bool ProcessKeyBindings(ReBindState& state);
    bool ProcessKeyBinding(int32_t control, const std::string& keyName);
    void GetControlDisplayText(int32_t control, int32_t slot, std::wstring& out) const;
    static bool IsReservedKey(const char* keyName);
    // The slot of the control's keyboard binding: the first whose name starts "PC" (before its
    // first "_", any case), else the first empty one; BINDING_SLOTS when none.
    int32_t PcSlot(int32_t control) const;
    void AssignDefaultDevices();
    int32_t Update();
    bool QuitHeld() const { return m_quitHeld; }
    // Replaces, in place, the control markers of a display text ("[CONTROL_MB_CONFIRM]") by the
    // names of the keys bound to them: variant 0 the keyboard and mouse binding, variant 1 the
    // first other one. A marker that names no control, or a control without such a binding,
    // stays. Installed as the text layer's control-marker hook by Initialise.
    void ReplaceControlsInString(std::wstring& text, int32_t seat, int32_t variant) const;

    // Where the user's file lives: the profile folder of an account number (ends in "\").
    void SetProfileFolderHook(std::function<std::string(uint32_t account)> hook) { m_profileFolder = std::move(hook); }
    // The storefront user's account number (0 without one).
    void SetAccountHook(std::function<uint32_t()> hook) { m_account = std::move(hook); }
    // Run when control 91 is triggered (the game swaps its two cameras).
    void SetSwapCamerasHook(std::function<void()> hook) { m_swapCameras = std::move(hook); }
    // Whether the menu system saw input this frame (CLube::IsInputActive); none: never.
    void SetInputActiveHook(std::function<bool()> hook) { m_inputActive = std::move(hook); }
    // The kind (type) of the device a seat last used while the menus saw input, -1 none: what
    // the message boxes' glyph styles follow.
    int32_t SeatDeviceKind(int32_t seat) const;
    // The front end's re-binding groups from "\Configs\Controls_groupings.txt": a section per
    // group, one control a line by its CONTROL_ name or its short name. A line naming no control
    // is reported and skipped, and a group left empty is dropped; no file gives no groups.
    std::vector<ControlGroup> LoadControlGroupings() const;
    static constexpr const char* GROUPINGS_FILE = "\\Configs\\Controls_groupings.txt";
    int32_t defaultController = 0;

private:
    void RefreshBindingNames();
    void ClearKeyBinding(int32_t control);
    void OnBindingChanged(int32_t control, int32_t slot, const std::string& name);
    int32_t ActiveSeat() const;

    std::array<std::string, CONTROL_COUNT> m_controlNames;
    std::vector<std::string> m_shortNames;
    std::array<std::array<std::string, BINDING_SLOTS>, CONTROL_COUNT> m_bindings;
    std::function<std::string(uint32_t)> m_profileFolder;
    std::function<uint32_t()> m_account;
    std::function<void()> m_swapCameras;
    std::function<bool()> m_inputActive;
    std::array<int32_t, 16> m_seatDeviceKinds;
    bool m_quitHeld = false;
};
