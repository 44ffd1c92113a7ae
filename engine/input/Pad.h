// Game pads. SDL game controllers (pads whose layout SDL knows) become type-7 records with user
// indices 0-3; every other joystick is a type-4 record read from its raw axes (X, Y, Z, Rx, Ry,
// Rz, two sliders), buttons and hats, mapped onto the common pad controls by a table of known
// models (keyed by USB vendor and product) or the generic mapping. A device added or removed sets
// the window's device-change flag; the next input update rescans: gone joysticks are released
// and the table compacted, gone game controllers keep their record and come back to it. The two
// vibration motors of a game controller follow timed envelopes, sent once per frame. Main thread.
#pragma once

#include <cstdint>

struct qvInputDevice;

constexpr int QV_PAD_MAX_CONTROLLERS = 4;
constexpr int QV_PAD_TRIGGER_THRESHOLD = 30; // a trigger above this presses L2 / R2
constexpr uint32_t QV_PAD_RUMBLE_MS = 250;   // each frame's rumble lasts until the next few frames

// Adds the pads not yet in the table; true when records were added.
bool qv_Pad_Enumerate();
// Releases joysticks that went away (compacting the table), closes game controllers that went
// away, adds new pads and re-assigns players.
void qv_Pad_Rescan();
void qv_Pad_FlagDeviceChange();
void qv_Pad_Poll(qvInputDevice& device);

// The mapping a type-4 pad gets: one of the known models, or the generic one.
enum class qvPadModel : int { Generic,
                              Model045E,
                              Model0738,
                              Model047D,
                              Model0925,
                              Model0B43 };
qvPadModel qv_Pad_ModelOf(uint32_t productId);
// Maps the record's raw state onto its controls (the poll calls it; tests may too).
void qv_Pad_MapModel(qvInputDevice& device);
// Maps a game controller state onto the record's controls.
void qv_Pad_MapControllerState(qvInputDevice& device, const struct qvPadState& state);
// SDL's hat bits as centidegrees (all bits set when centred).
uint32_t qv_Pad_HatCentidegrees(uint8_t sdlHat);

// ---- vibration ------------------------------------------------------------------------------------
// index: the pad's record, 0-15 (others are ignored). Motor A drives the high-frequency motor,
// motor B the low-frequency one. start: game-clock milliseconds.
void qv_Pad_SetVibrationA(int index, bool fade, int32_t startMs, float strength, float duration);
void qv_Pad_SetVibrationB(int index, bool fade, int32_t startMs, float strength, float duration);
void qv_Pad_StartVibrationA(int index, float strength, float duration, float startSeconds);
void qv_Pad_StartVibrationB(int index, float strength, float duration, float startSeconds);
void qv_Pad_StartVibration(int index, float strength, float duration, float startSeconds);
void qv_Pad_SuspendVibration(int index, bool suspended);
void qv_Pad_UpdateVibration(int32_t nowMs);
void qv_Pad_SendVibration(int index, float speedLeft, float speedRight);
void qv_Pad_StopAllVibration();
// The speeds sent last (0..1), for a record.
void qv_Pad_LastVibration(int index, float& left, float& right);
