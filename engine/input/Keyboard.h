// The keyboard: a table of 256 keys indexed by key code, shared with the mouse buttons and wheel
// (codes 240-245), and a list of up to 128 keys exposed as the keyboard device's controls.
// Key codes are the classic set-1 scan codes with 0x80 added for extended keys (28 return, 156
// keypad enter, 29 / 157 left / right control, 56 / 184 left / right Alt, 200 cursor up); one
// fixed table maps SDL scancodes onto them. Key events and typed text are collected while the
// window pump runs and applied by the input update, so a key pressed and released between two
// frames is still down for one frame. Typed characters go into a queue of 1024 entries that
// text fields read. Main thread only.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

struct qvInputDevice;

struct qvKeyEntry {
    uint32_t flags = 0; // QV_KEY_...
    float timer = 0.0f; // repeat timer
};
enum : uint32_t {
    QV_KEY_DOWN = 0x1,
    QV_KEY_REPEATED = 0x2,         // pressed or auto-repeated this frame
    QV_KEY_PRESSED = 0x4,          // pressed this frame
    QV_KEY_RELEASE_DEFERRED = 0x8, // released in the poll it went down in: up at the next poll
};

enum qvKeyCode : int {
    QV_KEY_ESCAPE = 1,
    QV_KEY_BACKSPACE = 14,
    QV_KEY_TAB = 15,
    QV_KEY_RETURN = 28,
    QV_KEY_LCONTROL = 29,
    QV_KEY_A = 30,
    QV_KEY_C = 46,
    QV_KEY_LSHIFT = 42,
    QV_KEY_RSHIFT = 54,
    QV_KEY_LALT = 56,
    QV_KEY_SPACE = 57,
    QV_KEY_NUMPAD_ENTER = 156,
    QV_KEY_RCONTROL = 157,
    QV_KEY_RALT = 184,
    QV_KEY_UP = 200,
    QV_KEY_LEFT = 203,
    QV_KEY_RIGHT = 205,
    QV_KEY_DOWN_ARROW = 208,
    QV_KEY_MOUSE_LEFT = 240,
    QV_KEY_MOUSE_RIGHT = 241,
    QV_KEY_MOUSE_MIDDLE = 242,
    QV_KEY_WHEEL_UP = 243,
    QV_KEY_WHEEL_DOWN = 244,
    QV_KEY_MOUSE_DOUBLE = 245,
};

constexpr int QV_KEY_COUNT = 256;
constexpr int QV_KEY_LIST_SIZE = 128;
constexpr int QV_CHAR_QUEUE_SIZE = 1024;
constexpr int QV_CHAR_STALE_MS = 1000;
constexpr int QV_KEY_EVENT_BUFFER = 4096; // key events kept between two input updates

// One typed character.
struct qvCharEntry {
    int32_t time = 0;      // engine milliseconds
    int32_t code = 0;      // key code
    uint8_t character = 0; // Windows-1252, 0 when it has none
    uint32_t wide = 0;     // the code point, 0 when the source gives none
};

// ---- device ------------------------------------------------------------------------------------
// Makes the keyboard record (the next table record, else the heap) and makes it current.
qvInputDevice* qv_Keyboard_CreateDevice();
void qv_Keyboard_InitDevice(qvInputDevice& device);
// Per frame, after the other devices: applies the collected events, then controls, stick
// emulation, auto-repeat (keys and controls) and edges.
void qv_Keyboard_Update();

// ---- events from the window ------------------------------------------------------------------
// An SDL scancode going down or up; the system's own repeats are dropped.
void qv_Keyboard_OnSdlKey(int scancode, bool down, bool systemRepeat);
// Typed text (UTF-8), paired with the key that went down last.
void qv_Keyboard_OnSdlText(const char* utf8);
// The key code of an SDL scancode, 0 for a key without one.
int qv_Keyboard_ScancodeToKey(int scancode);
// Drops collected events (input cleared).
void qv_Keyboard_DropEvents();

// ---- queries -----------------------------------------------------------------------------------
bool qv_Keyboard_IsKeyDown(int code);
bool qv_Keyboard_IsKeyPressed(int code);
bool qv_Keyboard_AnyKeyDown();
// The same scan while the console holds the keys too (the control mappings' repeat reads so).
bool qv_Keyboard_AnyKeyDownThroughConsole();
void qv_Keyboard_ClearKeys();
// The key table of the current keyboard, or null.
qvKeyEntry* qv_Keyboard_KeyTable();

// ---- character queue ---------------------------------------------------------------------------
void qv_Keyboard_PushChar(int32_t time, int32_t code, uint8_t character, uint32_t wide);
int qv_Keyboard_PopChar();  // the oldest entry's key code, 0 when empty
int qv_Keyboard_PeekChar(); // its key code, without taking it
uint32_t qv_Keyboard_PeekWideChar();
bool qv_Keyboard_PopEntry(qvCharEntry& out); // the whole oldest entry; false when empty
void qv_Keyboard_DropStaleChars(int32_t now);
void qv_Keyboard_StampQueuedKeys(); // empties the queue
int qv_Keyboard_QueuedCount();

// ---- key list ----------------------------------------------------------------------------------
int qv_Keyboard_GetListKey(int control); // key code, or -1
int qv_Keyboard_FindListKey(int code);   // control, or -1
void qv_Keyboard_SetListKey(int control, int code);
void qv_Keyboard_ResetListKeys(); // back to the 30 pad-imitating defaults

// ---- translation -------------------------------------------------------------------------------
void qv_Keyboard_SetDefaultCharTables();
// Takes the unshifted characters 32-126 from the active layout.
void qv_Keyboard_BuildLayoutTables();
// The character of a key with the current shift state, 0 for none.
int qv_Keyboard_ToAscii(int code);
uint32_t qv_Keyboard_ToUnicode(int code);
int qv_Keyboard_CharOf(int code, bool shifted);
// The Windows-1252 byte of a code point, 0 when it has none.
uint8_t qv_Keyboard_Cp1252(uint32_t codePoint);

// ---- names -------------------------------------------------------------------------------------
const char* qv_Keyboard_KeyName(int code);          // "" for a code without a name
int qv_Keyboard_FindKeyName(std::string_view name); // 0 when no code has it
