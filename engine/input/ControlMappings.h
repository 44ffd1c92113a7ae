// Control mappings: game code asks whether a named control (the menu's up, the duel's continue)
// was triggered, repeated, held, or what value it has, for one of 16 players, and never reads a
// key or button itself. Every control keeps, per player, up to 10 combinations of up to 10 inputs
// that must act together (left control with C), read from text scripts: a section per control
// ("[START_BUTTON]") and one line per combination, input names joined by commas. Players are
// given devices by qv_Control_AssignDevices (keyboard 0, mouse 1 with the keyboard, pads from 2).
// Queries take a player 0-15, -1 for any player or -2 for the current controller; any other
// value answers false or 0. Main thread only.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct qvTextScript;

constexpr int QV_CONTROL_PLAYERS = 16;
constexpr int QV_CONTROL_MAX_COMBINATIONS = 10;
constexpr int QV_CONTROL_MAX_BINDINGS = 10;
constexpr int QV_CONTROL_MAX_KEYS = 128;
constexpr int QV_OVERRIDE_MAX_LINES = 16;
constexpr int QV_OVERRIDE_MAX_NAMES = 15;
constexpr int QV_PLAYER_NONE = -3;

// Per-player device slots, by binding kind: [0] keyboard, [1] pad, [2] mouse, [3] pad (motion
// sensors), [4] keyboard (the mouse keys live in its key table).
constexpr int QV_DEVICE_SLOTS = 5;

// Told about every combination line as it is read (control, combination index, text).
using qvControlLineHook = void (*)(int control, int combination, const char* text);

// ---- loading and saving --------------------------------------------------------------------------
// Replaces every control's combinations for all players from a script (closed afterwards);
// gives the player count (16), or -1 without a script.
int qv_Control_LoadMappings(qvTextScript* script, const std::vector<std::string>& controlNames);
// Replaces, for player 0, the combinations of the controls the script names (the script stays open).
void qv_Control_ApplyOverrides(qvTextScript* script);
// "controls_mouse.txt" through the text-script reader: 0, or 20 when it is missing.
int qv_Control_LoadMouseOverrides();
// Writes a player's combinations to a file, replacing it whole. 0 or the file layer's error.
int qv_Control_SaveMappings(const char* fileName, int player);
// Fills one combination from input names, making room for it. False when a name is unknown or
// the key registrations are full (the combination is then left empty).
bool qv_Control_SetCombination(int control, int combination, int count, const char* const* names, int player);
void qv_Control_ResetCombinations(int control, int count);
void qv_Control_ResizeCombinations(int control, int player, int count);
void qv_Control_Shutdown();
void qv_Control_InstallLineHook(qvControlLineHook hook);

// ---- queries ---------------------------------------------------------------------------------------
int qv_Control_IsTriggered(int control, int player); // 0 or player + 1
int qv_Control_IsRepeated(int control, int player);
int qv_Control_IsDown(int control, int player);
float qv_Control_GetValue(int control, int player); // -1..1 for player -1
// Whether nothing of an input slot's devices is down, pressed or repeating this frame, nor (with
// an any-key binding loaded) any key of its keyboard. A slot with no device or out of range is
// idle, and so is every slot while the console takes the keys. A triggered or down query of an
// idle slot answers 0 for every control, so a caller may skip them; the values of analogue
// controls are not covered (a let-go key's value ramps down after it; ask qv_Control_GetValue).
bool qv_Control_IsPlayerIdle(int player);
// The input name (and its row) of the first input pressed this frame; false when none.
bool qv_Control_FindPressedControl(std::string& name, int& row);
// The code of the first input-name row with that name and its kind; -1 when none.
int qv_Control_FindByName(const char* name, int& kind);

// ---- devices and players -----------------------------------------------------------------------------
void qv_Control_AssignDevices();
void qv_Control_SetPlayerDevice(int device, int player, int kind);
void qv_Control_UnsetPlayerDevice(int player, int kind, int device);
int qv_Control_GetPlayerDevice(int player, int kind);
bool qv_Control_IsPlayerAssigned(int player);
bool qv_Control_HasPadDevice(int player);
bool qv_Control_HasMouseDevice(int player);
int qv_Control_FindPlayerWithKind(int kind);
void qv_Control_ActivateAssignedPlayers();
// -1 no active device, 0 keyboard, 2 mouse, 1 anything else (and for players above 15).
int qv_Control_GetPlayerControllerKind(int player);
void qv_Control_SetPlayerActiveDevice(int player, int device);
int qv_Control_GetPlayerActiveDevice(int player);
bool qv_Control_IsPlayerUsed(int player);
void qv_Control_ClearPlayerUsed(int player);
void qv_Control_SetLastPlayer(int player);
int qv_Control_GetLastPlayer();
bool qv_Control_HasDirectInputPad();
uint32_t qv_Control_GetDeviceProductId(int record);
// The per-player-keyboard setting (on by default: every keyboard and mouse gets its own player).
void qv_Control_SetPerPlayerKeyboard(bool on);

// ---- controllers ----------------------------------------------------------------------------------
// Four controller numbers: [0] the current controller (player -2), three further local players.
int qv_Control_GetController(int slot);
void qv_Control_SetController(int slot, int player);
void qv_Control_SaveControllers();
void qv_Control_ResetSavedControllers(); // the saved copy becomes -3
int qv_Control_GetSavedController(int slot);
// The controllers-changed flag, set when pads come or go.
bool qv_Control_HasChanged();
void qv_Control_ClearChanged();
void qv_Control_SetChanged();

// ---- inspection ------------------------------------------------------------------------------------
int qv_Control_Count();
const char* qv_Control_ControlName(int control);
int qv_Control_FindControl(const char* name); // index of a control name (any case), or -1
int qv_Control_CombinationCount(int control, int player);
int qv_Control_BindingCount(int control, int player, int combination);
const char* qv_Control_FirstBindingName(int control, int player, int combination);
// The combination's input names joined with "," (as saved).
std::string qv_Control_CombinationText(int control, int player, int combination);
int qv_Control_LastMatch(int control, int player);
int qv_Control_RegisteredKeyCount();
void qv_Control_ClearMarks();
bool qv_Control_IsMarked(int control);

// ---- forced menu controls ---------------------------------------------------------------------------
// The automation harness presses menu controls by forcing them: one byte a control, which the menu
// input reads as the control being active. Forcing one clears every other first; a control
// outside the table only clears.
void qv_Control_MarkDeviceUsed(int control);
const std::vector<uint8_t>& qv_ForcedControls();
// A menu handler consumed the forced input (or a menu script reset it): the forced controls are
// cleared and the reset report is raised; it stays raised until the harness takes it.
void qv_Control_ResetForcedControls();
bool qv_Control_TakeForcedControlsReset();
