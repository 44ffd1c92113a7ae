/*
 * Turns window events and cursor reads into the mouse record's movement, buttons and wheel, in one
 * of two modes fixed by a flag when the record is made. With QV_DEVICE_MESSAGE_FED, button and
 * wheel events change the record at once and movement comes from the cursor position; without it,
 * events wait in s_events and the poll replays them in order. The event functions act on the
 * current mouse, so they do nothing until one is set. An update polls first, beginning with the
 * button releases held back earlier, then publishes the values and finally detects edges.
 */
#include "engine/input/Mouse.h"

#include "engine/input/InputDevice.h"
#include "engine/input/Keyboard.h"
#include "engine/input/Touch.h"
#include "engine/input/Window.h"
#include "engine/system/Clock.h"
#include "engine/system/Engine.h"

#include <SDL2/SDL.h>

namespace {

struct MouseEvent {
    int8_t button = -1; // -1: motion or wheel
    bool down = false;
    int32_t dx = 0, dy = 0, wheel = 0;
};
MouseEvent s_events[QV_MOUSE_EVENT_BUFFER];
int s_eventCount = 0;

// Events past the buffer's capacity are dropped until a poll or a clear resets the count.
void Buffer(const MouseEvent& e)
{
    if (s_eventCount < QV_MOUSE_EVENT_BUFFER) s_events[s_eventCount++] = e;
}

// Without a window the origin is (0, 0), so screen and client positions coincide.
void WindowOrigin(int& x, int& y)
{
    x = y = 0;
    if (SDL_Window* w = qv_WindowState().window) SDL_GetWindowPosition(w, &x, &y);
}

void SetKey(int code, bool down)
{
    if (qvKeyEntry* keys = qv_Keyboard_KeyTable()) {
        if (down) keys[code].flags |= QV_KEY_DOWN;
        else keys[code].flags &= ~QV_KEY_DOWN;
    }
}

// The button number is added to the left button's control and key, so right and middle have to
// follow left in both numberings. The record and the key table change together.
void SetButton(qvInputDevice& m, int button, bool down)
{
    m.current.Assign(QV_MOUSE_BUTTON_LEFT + button, down);
    SetKey(QV_KEY_MOUSE_LEFT + button, down);
}

// A press and its release that reach the same poll would leave no trace: the button would be up
// again before anything read it. Such a release is held back and applied by the poll after the
// one that shows the press (the keyboard holds its keys the same way). Polls are counted; a
// button's press is "seen" by the poll it first reaches.
int s_pollCount = 0;
int s_pressSeenAt[3] = {};
int s_releaseAt[3] = {};

// The poll an event applied now first reaches: the next one for a window message, this one for
// events applied inside a poll.
int PollReached(bool inPoll) { return inPoll ? s_pollCount : s_pollCount + 1; }

// Example: a press and release arrive between polls 7 and 8. Both reach poll 8, so the button
// stays down there and s_releaseAt becomes 9, the poll that lets it go. A new press cancels a
// waiting release, which would otherwise end the new press early.
void ApplyButton(qvInputDevice& m, int button, bool down, bool inPoll)
{
    m.flags |= QV_DEVICE_SEEN;
    const int reached = PollReached(inPoll);
    if (down) {
        s_pressSeenAt[button] = reached;
        s_releaseAt[button] = 0;
        SetButton(m, button, true);
    } else if (s_pressSeenAt[button] == reached) {
        s_releaseAt[button] = reached + 1;
    } else {
        s_releaseAt[button] = 0;
        SetButton(m, button, false);
    }
}

// A new poll: the releases held back for it are applied.
void BeginPoll(qvInputDevice& m)
{
    ++s_pollCount;
    for (int b = 0; b < 3; ++b) {
        if (s_releaseAt[b] != 0 && s_releaseAt[b] <= s_pollCount) {
            s_releaseAt[b] = 0;
            SetButton(m, b, false);
        }
    }
}

void ApplyWheel(qvInputDevice& m, int step)
{
    m.wheel += step;
    m.flags |= QV_DEVICE_SEEN;
    if (step > 0) SetKey(QV_KEY_WHEEL_UP, true);
    else if (step < 0) SetKey(QV_KEY_WHEEL_DOWN, true);
}

void PollMessageFed(qvInputDevice& m)
{
    QV::IDesktop& desktop = qv_Window_Desktop();
    const qvWindowState& window = qv_WindowState();
    const qvDisplayWindowSettings& display = qv_Display_WindowSettings();
    int sx = 0, sy = 0;
    desktop.CursorPosition(sx, sy);
    // The origin is read afresh in each poll because the user can move the window.
    int ox, oy;
    WindowOrigin(ox, oy);
    if (m.hold <= 0) {
        int x = sx - ox, y = sy - oy;
        // The product is taken in 64 bits so that it cannot overflow. With a render width of 640
        // in a window 1280 wide, client x 1000 becomes 500. A size of 0 leaves the position
        // unscaled.
        if (display.renderWidth > 0 && display.windowWidth > 0) x = int(int64_t(x) * display.renderWidth / display.windowWidth);
        if (display.renderHeight > 0 && display.windowHeight > 0) y = int(int64_t(y) * display.renderHeight / display.windowHeight);
        // Without the focus the cursor belongs to another program: no movement is reported,
        // but the position is kept, so regaining the focus does not jump.
        if (window.hasFocus) {
            // The carried part is movement made before qv_Mouse_SetCursorPos moved the cursor.
            // Unscaled example: last poll at 100, cursor at 130 when it is set to 400, and at 405
            // now gives 30 + 405 - 400 = 35, not a jump of 305.
            m.dx = m.carriedX + x - m.x;
            m.dy = m.carriedY + y - m.y;
        } else {
            m.dx = m.dy = 0;
        }
        if (m.dx || m.dy) m.pending = true;
        m.x = x;
        m.y = y;
        m.carriedX = m.carriedY = 0;
        if (qv_Engine_Settings().mouseAsTouch) qv_Mouse_EmulateTouch(m);
        qv_Mouse_DetectDoubleClick(m);
        return;
    }
    // Leaving here without the focus keeps the cursor free for other programs and does not use up
    // the hold.
    if (!window.hasFocus) {
        m.dx = m.dy = 0;
        return;
    }
    int refX = ox + display.referenceX, refY = oy + display.referenceY;
    desktop.SetCursorPosition(refX, refY);
    // The offset uses the position read before the cursor was put back, so it is the movement
    // since the last recentring. It also adds up in m.x and m.y, which go on as a virtual cursor.
    int offX = sx - refX, offY = sy - refY;
    m.x += offX;
    m.y += offY;
    m.dx = offX;
    m.dy = offY;
    if (offX || offY) m.pending = true;
    // The hold counts down only in a window. When it ends, the real cursor is placed where the
    // virtual one has got to, so the next free poll sees no jump.
    if (display.windowed && --m.hold == 0) desktop.SetCursorPosition(ox + m.x, oy + m.y);
}

void PollRelative(qvInputDevice& m)
{
    m.dx = m.dy = m.wheel = 0;
    // A wheel key is down for one poll: it is released here and pressed again only if this batch
    // holds a wheel event.
    SetKey(QV_KEY_WHEEL_UP, false);
    SetKey(QV_KEY_WHEEL_DOWN, false);
    for (int i = 0; i < s_eventCount; ++i) {
        const MouseEvent& e = s_events[i];
        if (e.button >= 0) {
            ApplyButton(m, e.button, e.down, true);
        } else {
            m.dx += e.dx;
            m.dy += e.dy;
            if (e.wheel) ApplyWheel(m, e.wheel);
            if (e.dx || e.dy) m.flags |= QV_DEVICE_SEEN;
        }
    }
    s_eventCount = 0;
    if (m.dx || m.dy) m.pending = true;
}

} // namespace

qvInputDevice* qv_Mouse_CreateDevice()
{
    qvInputDevice* m = qv_Input_NextRecord();
    // A heap record is not counted in the device table, so qv_Mouse_Attach, which walks that
    // table, does not find it.
    bool inTable = m != nullptr;
    if (!m) {
        m = new qvInputDevice{};
        qv_Input_SetDefaults(*m, -1);
    }
    m->type = QV_DEVICE_MOUSE;
    m->flags = QV_DEVICE_PRESENT;
    const qvDisplayWindowSettings& display = qv_Display_WindowSettings();
    if (display.windowed || display.windowRequested) {
        m->flags |= QV_DEVICE_MESSAGE_FED;
    } else if (qv_WindowState().window) {
        SDL_SetRelativeMouseMode(SDL_TRUE);
    }
    if (inTable) ++qv_Input_DeviceCount();
    qv_Input_CurrentMouse() = m;
    return m;
}

void qv_Mouse_Attach()
{
    qvInputDevice* devices = qv_Input_Devices();
    for (int i = 0; i < qv_Input_DeviceCount(); ++i) {
        if (devices[i].type == QV_DEVICE_MOUSE && (devices[i].flags & QV_DEVICE_PRESENT)) {
            qv_Mouse_Update(devices[i]);
            return;
        }
    }
}

void qv_Mouse_Update(qvInputDevice& m)
{
    // Made current before polling, so events that arrive from now on go to this record.
    qv_Input_CurrentMouse() = &m;
    qv_Mouse_Poll(m);
    qv_Input_SetValue(m, QV_MOUSE_X, float(m.dx));
    qv_Input_SetValue(m, QV_MOUSE_X_NEGATED, float(-m.dx));
    qv_Input_SetValue(m, QV_MOUSE_Y, float(m.dy));
    qv_Input_SetValue(m, QV_MOUSE_Y_NEGATED, float(-m.dy));
    qv_Input_SetValue(m, QV_MOUSE_WHEEL, float(m.wheel));
    qv_Input_SetValue(m, QV_MOUSE_WHEEL_NEGATED, float(-m.wheel));
    // The window's wheel events add up between two polls; each poll reports its own share.
    if (m.flags & QV_DEVICE_MESSAGE_FED) m.wheel = 0;
    qv_Input_DetectEdges(m);
}

void qv_Mouse_Poll(qvInputDevice& m)
{
    BeginPoll(m);
    if (m.flags & QV_DEVICE_MESSAGE_FED) PollMessageFed(m);
    else PollRelative(m);
}

// Measures from the poll that first sees the left button up to the poll that sees it down again.
// Released at 1000 ms and pressed at 1300 counts as a double click; pressed at 1600 does not.
// Clearing releaseStored on the press keeps the double-click key down for a single poll, even
// while the button stays held.
void qv_Mouse_DetectDoubleClick(qvInputDevice& m)
{
    qvKeyEntry* keys = qv_Keyboard_KeyTable();
    if (!keys) return;
    keys[QV_KEY_MOUSE_DOUBLE].flags &= ~QV_KEY_DOWN;
    int32_t now = qv_Time_RealMillisecondsRaw();
    if (keys[QV_KEY_MOUSE_LEFT].flags & QV_KEY_DOWN) {
        if (m.releaseStored && now - m.releaseMs < QV_MOUSE_DOUBLE_CLICK_MS) keys[QV_KEY_MOUSE_DOUBLE].flags |= QV_KEY_DOWN;
        m.releaseStored = false;
    } else if (!m.releaseStored) {
        m.releaseMs = now;
        m.releaseStored = true;
    }
}

void qv_Mouse_ClearState(qvInputDevice& m)
{
    m.dx = m.dy = m.wheel = 0;
    m.carriedX = m.carriedY = 0;
    s_eventCount = 0;
}

void qv_Mouse_DropEvents() { s_eventCount = 0; }

void qv_Mouse_OnButtonMessage(int button, bool down)
{
    qvInputDevice* m = qv_Input_CurrentMouse();
    // The range check protects the three-element arrays that ApplyButton indexes.
    if (!m || button < 0 || button > 2) return;
    if (m->flags & QV_DEVICE_MESSAGE_FED) ApplyButton(*m, button, down, false);
    else Buffer(MouseEvent{int8_t(button), down, 0, 0, 0});
}

void qv_Mouse_OnWheelMessage(int step)
{
    qvInputDevice* m = qv_Input_CurrentMouse();
    if (!m) return;
    if (m->flags & QV_DEVICE_MESSAGE_FED) ApplyWheel(*m, step);
    else Buffer(MouseEvent{-1, false, 0, 0, step});
}

void qv_Mouse_OnMotion(int xrel, int yrel)
{
    qvInputDevice* m = qv_Input_CurrentMouse();
    // A message-fed mouse gets its movement from the cursor position, so adding relative motion
    // would count it twice.
    if (!m || (m->flags & QV_DEVICE_MESSAGE_FED)) return;
    Buffer(MouseEvent{-1, false, xrel, yrel, 0});
}

void qv_Mouse_SetCursorPos(int x, int y, int z)
{
    qvInputDevice* m = qv_Input_CurrentMouse();
    if (!m) return;
    if (m->hold <= 0) {
        QV::IDesktop& desktop = qv_Window_Desktop();
        int sx = 0, sy = 0, ox, oy;
        desktop.CursorPosition(sx, sy);
        WindowOrigin(ox, oy);
        // Saves the movement since the last poll before the warp hides it; the next free poll adds
        // it back.
        m->carriedX = (sx - ox) - m->x;
        m->carriedY = (sy - oy) - m->y;
        desktop.SetCursorPosition(ox + x, oy + y);
    }
    // During a hold only the stored position changes. The real cursor stays at the reference point
    // until the hold ends.
    m->x = x;
    m->y = y;
    m->z = z;
}

void qv_Mouse_CentreCursor()
{
    qvInputDevice* m = qv_Input_CurrentMouse();
    if (!m) return;
    // Only the start of a hold moves the cursor, so the first held poll measures from the
    // reference point. Calls during a hold just renew the count, leaving movement not yet polled
    // intact.
    if ((m->flags & QV_DEVICE_MESSAGE_FED) && m->hold <= 0) {
        int ox, oy;
        WindowOrigin(ox, oy);
        const qvDisplayWindowSettings& display = qv_Display_WindowSettings();
        qv_Window_Desktop().SetCursorPosition(ox + display.referenceX, oy + display.referenceY);
    }
    m->hold = QV_MOUSE_HOLD_POLLS;
}

void qv_Mouse_GetPosition(int* x, int* y, bool* pending)
{
    qvInputDevice* m = qv_Input_CurrentMouse();
    if (!m) return;
    if (x) *x = m->x;
    if (y) *y = m->y;
    if (pending) {
        *pending = m->pending;
        m->pending = false;
    }
}

// The movement is copied, not consumed: two calls between polls return the same values. Each call
// renews the hold, so regular callers keep the cursor captured.
void qv_Mouse_TakeMovement(int* x, int* y)
{
    qvInputDevice* m = qv_Input_CurrentMouse();
    if (!m || (!x && !y)) return;
    if (x) *x = m->dx;
    if (y) *y = m->dy;
    qv_Mouse_CentreCursor();
}
