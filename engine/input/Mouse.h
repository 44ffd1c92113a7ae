// The mouse device. A windowed game's mouse is fed by the window's events: buttons and the wheel
// change its record as they arrive and the cursor is read once per poll (movement is the
// difference from the last poll, scaled from window to render size). In full screen the mouse
// runs in SDL's relative mode: motion, buttons and the wheel are collected while the pump runs
// and summed by the poll. The cursor can be held at the display's reference point for a number of
// polls (mouse-look); the movement is then the offset from that point. Mouse buttons and the
// wheel also live in the keyboard's key table as keys 240-245. Main thread only.
#pragma once

#include <cstdint>

struct qvInputDevice;

constexpr int QV_MOUSE_DOUBLE_CLICK_MS = 500;
constexpr int QV_MOUSE_HOLD_POLLS = 10;
constexpr int QV_MOUSE_EVENT_BUFFER = 256;

// Makes the mouse record (the next table record, else the heap) and makes it current: fed by
// window events while the display is windowed, else relative.
qvInputDevice* qv_Mouse_CreateDevice();
// Makes the first present mouse current, polls it and fills its values.
void qv_Mouse_Attach();
void qv_Mouse_Update(qvInputDevice& device);
void qv_Mouse_Poll(qvInputDevice& device);
void qv_Mouse_DetectDoubleClick(qvInputDevice& device);
void qv_Mouse_ClearState(qvInputDevice& device);
void qv_Mouse_DropEvents();

// Events from the window: button 0 left, 1 right, 2 middle; wheel steps; relative motion.
void qv_Mouse_OnButtonMessage(int button, bool down);
void qv_Mouse_OnWheelMessage(int step);
void qv_Mouse_OnMotion(int xrel, int yrel);

// Moves the cursor to a client position (x, y) and stores (x, y, z) as the mouse position.
void qv_Mouse_SetCursorPos(int x, int y, int z);
// Holds the cursor at the display's reference point for 10 polls.
void qv_Mouse_CentreCursor();

// The current mouse's cursor (client pixels) and whether a poll saw it move since the last read
// that asked; the pending flag is cleared only when its output is given. Nothing without a mouse.
void qv_Mouse_GetPosition(int* x, int* y, bool* pending);
// The current mouse's movement of the last poll; when an output is given the cursor is held at
// the reference point again (mouse-look). Nothing without a mouse or with both outputs null.
void qv_Mouse_TakeMovement(int* x, int* y);
