/*
 * Owns the table of input records and drives them through start-up, the frame's poll and
 * shut-down. Each update drops the seen marks, presents the frame, rescans pads if a device change
 * is waiting, then polls, so the poll works on the current table. Polling writes the digital bits
 * and values into the records; the control routines further down turn those into presses, repeats,
 * ramps and stick directions. The keyboard and mouse pointers may lead outside the table, so code
 * that loops over the table handles such records separately.
 */
#include "engine/input/InputDevice.h"

#include "engine/input/ControlMappings.h"
#include "engine/input/Keyboard.h"
#include "engine/input/Mouse.h"
#include "engine/input/Pad.h"
#include "engine/input/Touch.h"
#include "engine/input/Window.h"
#include "engine/system/Clock.h"
#include "engine/system/Console.h"
#include "engine/system/Engine.h"
#include "engine/system/ErrorCodes.h"
#include "engine/system/FatalError.h"

#include <SDL2/SDL.h>

#include <cmath>
#include <cstring>

namespace {

// Slots from 0 up to s_deviceCount are in use; the rest hold empty records with defaults.
qvInputDevice s_devices[QV_INPUT_MAX_DEVICES];
int s_deviceCount = 0;
// The keyboard and mouse pointers refer either to a table slot or to a heap record that shut-down
// must delete. They have to follow whenever compaction moves a slot.
qvInputDevice* s_keyboard = nullptr;
qvInputDevice* s_mouse = nullptr;
qvInputDevice* s_touch = nullptr;
int s_rateFrames = 0;
float s_rateStart = 0.0f;
float s_frameRate = 0.0f;

// Tells table slots from heap records: a heap record needs its own poll and its own delete, while
// a table slot must never be deleted.
bool InTable(const qvInputDevice* device)
{
    return device >= s_devices && device < s_devices + QV_INPUT_MAX_DEVICES;
}

// The range is checked before the cast because converting an out-of-range float to an integer is
// undefined. 0.5 becomes 16383 (16383.5 truncated) and 2.0 stops at 32767.
int16_t Mirror16(float value)
{
    float v = value * 32767.0f;
    if (!(v > -32768.0f)) return v != v ? 0 : -32768; // NaN reads 0
    if (v > 32767.0f) return 32767;
    return int16_t(v);
}

// Truncates as well, so 0.5 becomes 63. SplitAxis compares this mirror with 64.
int8_t Mirror8(float value)
{
    float v = value * 127.0f;
    if (!(v > -128.0f)) return v != v ? 0 : -128;
    if (v > 127.0f) return 127;
    return int8_t(v);
}

void ClearValue(qvInputDevice& d, int i)
{
    d.value[i] = 0.0f;
    d.value8[i] = 0;
    d.value16[i] = 0;
}

bool WordsDiffer(const qvInputDevice& d)
{
    for (int w = 0; w < 4; ++w)
        if (d.current.w[w] != d.previous.w[w]) return true;
    return false;
}

// Pads, the touch device and the mouse read as idle while the console takes the keys.
void IdleWhileConsoleOpen()
{
    // The latch is left alone, so DetectEdges does not report a control that stays held while the
    // console closes as a new press.
    if (!qvConsoleInputOpen.load()) return;
    for (int r = 0; r < QV_INPUT_MAX_DEVICES; ++r) {
        qvInputDevice& d = s_devices[r];
        if (d.type == QV_DEVICE_NONE || d.type == QV_DEVICE_KEYBOARD) continue;
        d.pressed.Reset();
        d.current.Reset();
        d.repeat.Reset();
        for (int i = 0; i < QV_INPUT_MAX_CONTROLS; ++i) ClearValue(d, i);
    }
}

void ClearDevice(qvInputDevice& d)
{
    d.pressed.Reset();
    d.current.Reset();
    d.previous.Reset();
    d.repeat.Reset();
    d.analog.Reset();
    d.sign.Reset();
    for (int i = 0; i < QV_INPUT_MAX_CONTROLS; ++i) ClearValue(d, i);
}

} // namespace

qvInputDevice* qv_Input_Devices() { return s_devices; }
int& qv_Input_DeviceCount() { return s_deviceCount; }
qvInputDevice*& qv_Input_CurrentKeyboard() { return s_keyboard; }
qvInputDevice*& qv_Input_CurrentMouse() { return s_mouse; }
qvInputDevice*& qv_Input_CurrentTouch() { return s_touch; }

// The count is not raised here: until the caller does so, the next call hands out the same slot
// and wipes it. The slot is overwritten without closing anything, so it must not hold open
// handles.
qvInputDevice* qv_Input_NextRecord()
{
    if (s_deviceCount >= QV_INPUT_MAX_DEVICES) return nullptr;
    qvInputDevice* d = &s_devices[s_deviceCount];
    *d = qvInputDevice{};
    qv_Input_SetDefaults(*d, s_deviceCount);
    return d;
}

void qv_Input_SetDefaults(qvInputDevice& d, int index)
{
    d.controlCount = QV_PAD_CONTROL_COUNT;
    d.wordCount = 2;
    d.rampRate = 2.0f;
    d.index = index;
    d.repeatDelay = 0.2f;
    d.repeatInterval = 0.1f;
    // A timer left at 0 would look like one already running: the first press would then be
    // followed by the 0.1 interval instead of the 0.2 delay.
    for (float& t : d.repeatTimer) t = QV_REPEAT_SENTINEL;
    for (float& z : d.deadZone) z = 0.2f;
    for (float& z : d.crossDeadZone) z = 0.0f;
}

// ---- life cycle ----------------------------------------------------------------------------------

bool qv_Input_Initialise()
{
    // Starting again over open devices would lose their handles, so everything is released first.
    qv_Input_Shutdown();
    for (int i = 0; i < QV_INPUT_MAX_DEVICES; ++i) {
        s_devices[i] = qvInputDevice{};
        qv_Input_SetDefaults(s_devices[i], i);
    }
    s_deviceCount = 0;
    s_rateFrames = 0;
    s_rateStart = qv_Time_SystemSeconds();
    if (SDL_InitSubSystem(SDL_INIT_EVENTS | SDL_INIT_JOYSTICK | SDL_INIT_GAMECONTROLLER) != 0) {
        QV_FATAL("Direct input failed", "%s", SDL_GetError());
        return false;
    }
    // Per-axis and per-button events would pile up in the queue: pads are read by state, and
    // only the device added and removed events are wanted.
    static const Uint32 kIgnored[] = {SDL_JOYAXISMOTION, SDL_JOYBALLMOTION, SDL_JOYHATMOTION,
                                      SDL_JOYBUTTONDOWN, SDL_JOYBUTTONUP, SDL_CONTROLLERAXISMOTION,
                                      SDL_CONTROLLERBUTTONDOWN, SDL_CONTROLLERBUTTONUP,
                                      SDL_CONTROLLERTOUCHPADDOWN, SDL_CONTROLLERTOUCHPADMOTION,
                                      SDL_CONTROLLERTOUCHPADUP, SDL_CONTROLLERSENSORUPDATE,
                                      SDL_SENSORUPDATE};
    for (Uint32 type : kIgnored) SDL_EventState(type, SDL_IGNORE);
    qv_Input_Startup();
    // With the default of 45 controls the edge and repeat loops would never reach the keys from 45
    // up. This must follow the start-up call, which creates the keyboard.
    if (s_keyboard) {
        s_keyboard->controlCount = QV_INPUT_MAX_CONTROLS;
        s_keyboard->wordCount = 4;
    }
    qv_Pad_StopAllVibration();
    return true;
}

// Players are assigned last, once the devices they are given exist.
void qv_Input_Startup()
{
    s_deviceCount = 0;
    qv_Keyboard_CreateDevice();
    qv_Mouse_CreateDevice();
    qv_Pad_Enumerate();
    qv_Control_AssignDevices();
}

bool qv_Input_RegisterEngineHooks()
{
    // Registers once: later calls return true at once, while a failed attempt leaves 0 here and
    // can be tried again.
    static int id = 0;
    if (id) return true;
    id = qv_Engine_AddSubsystem(
        QV_ENGINE_ORDER_FILES + 50, "input", [](const qvStartupSettings&) { return qv_Input_Initialise() ? 0 : int(QV_ERR_INVALID_PARAM); },
        [] { qv_Input_Shutdown(); });
    return id != 0;
}

void qv_Input_Update()
{
    // Dropped before anything is polled, so the mark describes this update only.
    for (qvInputDevice& d : s_devices) d.flags &= ~QV_DEVICE_SEEN;
    if (s_keyboard && !InTable(s_keyboard)) s_keyboard->flags &= ~QV_DEVICE_SEEN;
    if (s_mouse && !InTable(s_mouse)) s_mouse->flags &= ~QV_DEVICE_SEEN;

    // The rate of the last ten frames; a measurement over no time keeps the previous rate.
    if (++s_rateFrames >= 10) {
        // Ten updates in 0.2 seconds give 50.
        float now = qv_Time_SystemSeconds();
        float seconds = now - s_rateStart;
        if (seconds > 0.0f) s_frameRate = 10.0f / seconds;
        s_rateStart = now;
        s_rateFrames = 0;
    }

    if (auto present = qv_Display_WindowSettings().present) present();

    qvWindowState& window = qv_WindowState();
    if (window.deviceChangePending) {
        // Lowered before the rescan, so a change reported during it stays pending for the next
        // update.
        window.deviceChangePending = false;
        qv_Pad_Rescan();
    }
    qv_Input_PollDevices();
}

void qv_Input_PollDevices()
{
    qv_Pad_UpdateVibration(qv_Time_Milliseconds());
    bool anyPad = false;
    for (int r = 0; r < s_deviceCount; ++r)
        if (s_devices[r].type == QV_DEVICE_JOYSTICK || s_devices[r].type == QV_DEVICE_CONTROLLER) anyPad = true;
    // One call refreshes the state of all open joysticks, so it runs once, ahead of the loop that
    // reads them.
    if (anyPad) SDL_JoystickUpdate();

    for (int r = 0; r < s_deviceCount; ++r) {
        qvInputDevice& d = s_devices[r];
        // A game controller that went away keeps its record and is polled on, so it comes back
        // to the same record.
        if (!(d.flags & QV_DEVICE_PRESENT) && d.type != QV_DEVICE_CONTROLLER) continue;
        switch (d.type) {
        case QV_DEVICE_MOUSE: qv_Mouse_Update(d); break;
        // The keyboard is updated after the loop through its pointer, which covers a table slot
        // and a heap record alike.
        case QV_DEVICE_KEYBOARD: break;
        case QV_DEVICE_TOUCH:
            // The old bits must be saved before the reset, or the comparison below would have
            // nothing to detect a change against.
            d.previous = d.current;
            d.current.Reset();
            if (d.owner) qv_Touch_UpdateDevice(*d.owner);
            if (WordsDiffer(d)) d.flags |= QV_DEVICE_SEEN;
            break;
        case QV_DEVICE_NONE: break;
        default:
            d.previous = d.current;
            d.current.Reset();
            qv_Pad_Poll(d);
            if (WordsDiffer(d)) d.flags |= QV_DEVICE_SEEN;
            break;
        }
    }
    // A mouse on the heap was not reached by the loop; one in the table was, and must not be
    // updated twice.
    if (s_mouse && !InTable(s_mouse) && s_mouse->type == QV_DEVICE_MOUSE) qv_Mouse_Update(*s_mouse);

    if (s_keyboard) {
        s_keyboard->current.Reset();
        qv_Keyboard_Update();
    }
    // Runs last because it overwrites what the polls have just stored.
    IdleWhileConsoleOpen();
}

void qv_Input_ClearAll()
{
    for (qvInputDevice& d : s_devices) ClearDevice(d);
    if (s_keyboard) {
        ClearDevice(*s_keyboard);
        qv_Keyboard_ClearKeys();
        qv_Keyboard_StampQueuedKeys();
        qv_Keyboard_DropEvents();
    }
    if (s_mouse) {
        ClearDevice(*s_mouse);
        qv_Mouse_ClearState(*s_mouse);
    }
}

// Closing an SDL game controller also closes the joystick beneath it, hence one close or the
// other. The pointers are nulled, so releasing a record twice does nothing more. Fields such as
// the flags and index keep their values.
void qv_Input_ReleaseDevice(qvInputDevice& d)
{
    if (d.controller) SDL_GameControllerClose(d.controller);
    else if (d.joystick) SDL_JoystickClose(d.joystick);
    d.controller = nullptr;
    d.joystick = nullptr;
    delete[] d.keyList;
    delete[] d.keyTable;
    d.keyList = nullptr;
    d.keyTable = nullptr;
    d.type = QV_DEVICE_NONE;
}

void qv_Input_Shutdown()
{
    // Vibration is stopped while the pads are still open.
    qv_Pad_StopAllVibration();
    for (int r = 0; r < QV_INPUT_MAX_DEVICES; ++r) {
        // The record holds the handles and buffers by value, so it must be released before it is
        // overwritten.
        qv_Input_ReleaseDevice(s_devices[r]);
        s_devices[r] = qvInputDevice{};
        qv_Input_SetDefaults(s_devices[r], r);
    }
    for (qvInputDevice** current : {&s_keyboard, &s_mouse}) {
        // A record in the table was released by the loop above, so only its pointer is dropped. A
        // heap record is released and deleted here.
        if (*current && !InTable(*current)) {
            qv_Input_ReleaseDevice(**current);
            delete *current;
        }
        *current = nullptr;
    }
    s_touch = nullptr;
    s_deviceCount = 0;
    qv_Keyboard_DropEvents();
    qv_Keyboard_StampQueuedKeys();
    qv_Mouse_DropEvents();
}

// Records are expected to be released already when their type is 0, since they are overwritten
// without closing anything. With A, empty, C, empty the first shift gives A, C, empty; the last is
// then dropped and the count ends at 2.
void qv_InputDevices_Compact()
{
    int slot = 0;
    while (slot < s_deviceCount) {
        if (s_devices[slot].type != QV_DEVICE_NONE) {
            ++slot;
            continue;
        }
        // The slot number does not advance after a shift, because the record that moved in may be
        // empty too.
        --s_deviceCount;
        for (int k = slot; k < s_deviceCount; ++k) {
            s_devices[k] = s_devices[k + 1];
            s_devices[k].index = k;
            // Each shift moves a pointer down exactly one slot: once it points at k, the later
            // steps look only at higher slots.
            for (qvInputDevice** current : {&s_keyboard, &s_mouse, &s_touch})
                if (*current == &s_devices[k + 1]) *current = &s_devices[k];
        }
    }
    // The slots left behind would hold copies of handles that now live lower in the table:
    // they become empty records.
    for (int k = s_deviceCount; k < QV_INPUT_MAX_DEVICES; ++k) {
        s_devices[k] = qvInputDevice{};
        qv_Input_SetDefaults(s_devices[k], k);
    }
}

// Being connected is not enough: the device must have shown input since the seen marks were last
// cleared. Only table records count.
bool qv_Input_HasDeviceOfType(int type)
{
    for (const qvInputDevice& d : s_devices)
        if (d.type == type && (d.flags & QV_DEVICE_SEEN)) return true;
    return false;
}

// Bit i stands for slot i, so activity in slots 0 and 2 gives 5. The 16 slots fill the type
// exactly.
uint16_t qv_Input_GetActiveDeviceMask()
{
    uint16_t mask = 0;
    for (int i = 0; i < QV_INPUT_MAX_DEVICES; ++i)
        if (s_devices[i].flags & QV_DEVICE_SEEN) mask |= uint16_t(1u << i);
    return mask;
}

void qv_Input_ClearSeenFlags()
{
    for (qvInputDevice& d : s_devices) d.flags &= ~QV_DEVICE_SEEN;
}

// Holds until a record's defaults are set again, which puts back 0.2.
void qv_Input_SetDeadZones(float a, float b)
{
    for (qvInputDevice& d : s_devices) {
        d.deadZone[0] = d.deadZone[2] = a;
        d.deadZone[1] = d.deadZone[3] = b;
    }
}

// Stays 0 until the first ten updates have been measured.
float qv_Input_FrameRate() { return s_frameRate; }

float qv_Input_FrameSeconds() { return qv_Time_FrameSeconds(); }

// ---- control routines ----------------------------------------------------------------------------

void qv_Input_SetValue(qvInputDevice& d, int i, float value)
{
    // NaN is stored as 0. The float is not clamped, only the mirrors are: 2.0 stays 2.0 beside 127
    // and 32767.
    if (value != value) value = 0.0f;
    d.value[i] = value;
    d.value8[i] = Mirror8(value);
    d.value16[i] = Mirror16(value);
}

// The latch remembers that a press was already reported. A control held for three calls is pressed
// in the first only, and must be seen up once before it can be pressed again.
void qv_Input_DetectEdges(qvInputDevice& d)
{
    for (int i = d.controlCount - 1; i >= 0; --i) {
        if (d.current.Test(i)) {
            if (d.latch.Test(i)) d.pressed.Clear(i);
            else {
                d.pressed.Set(i);
                d.latch.Set(i);
            }
        } else {
            d.pressed.Clear(i);
            d.latch.Clear(i);
        }
    }
}

void qv_Input_UpdateRepeat(qvInputDevice& d, float dt)
{
    // The timer is run down before it is tested, so a control held from time 0 repeats at the
    // delay and then at every interval on the clock, not one frame after each. Frame lengths in
    // float seconds do not add up exactly, hence the margin of a tenth of a millisecond.
    for (int i = d.controlCount - 1; i >= 0; --i) {
        float& timer = d.repeatTimer[i];
        if (!d.current.Test(i)) {
            timer = QV_REPEAT_SENTINEL;
            d.repeat.Clear(i);
        } else if (timer == QV_REPEAT_SENTINEL) {
            // The initial press counts as a repeat. With delay 0.2, interval 0.1 and frames of
            // 0.05, the next comes four frames later and then one every two frames.
            d.repeat.Set(i);
            timer = d.repeatDelay;
        } else {
            timer -= dt;
            if (timer <= QV_REPEAT_MARGIN) {
                d.repeat.Set(i);
                // The interval restarts in full, so a long frame yields one repeat and missed ones
                // are not made up.
                timer = d.repeatInterval;
            } else {
                d.repeat.Clear(i);
            }
        }
    }
}

// At the default rate of 2 per second a key takes half a second to reach 1, and as long to fall
// back after release. Real analog sources keep the value they reported.
void qv_Input_RampButton(qvInputDevice& d, int i, float dt)
{
    if (d.analog.Test(i)) return;
    float step = d.rampRate * dt;
    float v = d.current.Test(i) ? std::fmin(1.0f, d.value[i] + step) : std::fmax(0.0f, d.value[i] - step);
    qv_Input_SetValue(d, i, v);
}

// When both directions are held the negative one wins. The opposite side drops to 0 at once, so a
// reversal starts from the centre instead of first fading out.
void qv_Input_RampAxis(qvInputDevice& d, int axis, int positive, int negative, float dt)
{
    if (d.analog.Test(axis)) return;
    float step = d.rampRate * dt;
    float pos = d.value[positive], neg = d.value[negative];
    if (d.current.Test(negative)) {
        neg = std::fmin(1.0f, neg + step);
        pos = 0.0f;
    } else if (d.current.Test(positive)) {
        pos = std::fmin(1.0f, pos + step);
        neg = 0.0f;
    } else {
        pos = std::fmax(0.0f, pos - step);
        neg = std::fmax(0.0f, neg - step);
    }
    qv_Input_SetValue(d, positive, pos);
    qv_Input_SetValue(d, negative, neg);
    // Tested on the 8-bit mirror, so a side below 1/127 leaves the axis at 0, though its float is
    // kept and the ramp goes on from it. Negative held for 0.1 seconds at rate 2 gives that side
    // 0.2 and the axis -0.2.
    if (d.value8[negative] != 0) {
        qv_Input_SetValue(d, axis, -neg);
        ClearValue(d, positive);
    } else if (d.value8[positive] != 0) {
        qv_Input_SetValue(d, axis, pos);
        ClearValue(d, negative);
    } else {
        ClearValue(d, axis);
    }
}

// Here the negative control comes before the positive one, the reverse of RampAxis. Both sides
// hold magnitudes: an axis of -0.6 gives negative 0.6 and positive 0.
void qv_Input_SplitAxis(qvInputDevice& d, int axis, int negative, int positive)
{
    float v = d.value[axis];
    if (v == 0.0f) {
        ClearValue(d, axis);
        ClearValue(d, negative);
        ClearValue(d, positive);
        return;
    }
    qv_Input_SetValue(d, axis, v);
    if (v < 0.0f) {
        qv_Input_SetValue(d, negative, -v);
        ClearValue(d, positive);
    } else {
        qv_Input_SetValue(d, positive, v);
        ClearValue(d, negative);
    }
    // Sticks press their directions past half deflection.
    for (int dir : {negative, positive}) {
        // The mirror reaches 64 at about 0.504; exactly 0.5 gives 63 and does not press. The
        // axis's own bit is set along with the direction.
        if (d.value8[dir] >= 64 || d.value8[dir] <= -64) {
            d.current.Set(dir);
            d.current.Set(axis);
        }
    }
}

// Rescaling lets the value start from 0 at the edge of the dead zone and still reach 1: -0.6 with
// a zone of 0.2 gives -0.5.
float qv_Input_ApplyDeadZone(float v, float dz)
{
    if (v != v || dz != dz) return 0.0f;
    // A dead zone of 1 or more covers the whole range (the formula would divide by zero).
    if (dz >= 1.0f) return 0.0f;
    float r = (std::fabs(v) - dz) / (1.0f - dz);
    if (r < 0.0f) return 0.0f;
    return v < 0.0f ? -r : r;
}

void qv_Input_ReadStick(int32_t rawX, int32_t rawY, qvInputDevice& d, int axisX, int axisY, float dzX,
                        float dzY, float crossX, float crossY, int32_t centreX, int32_t centreY,
                        bool subtractX, bool subtractY)
{
    // Widened to 64 bits so that subtracting the centre cannot overflow.
    int64_t rx = rawX, ry = rawY;
    if (subtractX) rx -= centreX;
    if (subtractY) ry -= centreY;
    // Limiting to -32767 keeps a raw -32768 from going below -1.
    rx = rx < -32767 ? -32767 : (rx > 32767 ? 32767 : rx);
    ry = ry < -32767 ? -32767 : (ry > 32767 ? 32767 : ry);
    float x = float(rx) / 32767.0f, y = float(ry) / 32767.0f;
    float ax = qv_Input_ApplyDeadZone(x, dzX), ay = qv_Input_ApplyDeadZone(y, dzY);
    // The cross-axis dead zone widens the minor axis's dead zone as the stick leans to the other.
    if (std::fabs(ay) > std::fabs(ax) && crossX != 0.0f) {
        // With zone 0.2, cross zone 0.5, x 0.4 and y fully deflected, ax is first 0.25. The zone
        // grows to 0.2 + 0.75 * 0.3 = 0.425, so x reads 0. A cross zone of 0, the default, leaves
        // x as it was.
        ax = qv_Input_ApplyDeadZone(x, dzX + (std::fabs(ay) - std::fabs(ax)) * (crossX - dzX));
    } else if (crossY != 0.0f) {
        ay = qv_Input_ApplyDeadZone(y, dzY + (std::fabs(ax) - std::fabs(ay)) * (crossY - dzY));
    }
    qv_Input_SetValue(d, axisX, ax);
    qv_Input_SetValue(d, axisY, ay);
}

// Readings up to 100 count as rest. The digital bit is only ever set here, so it relies on the
// poll having reset the current bits. 32767 gives 1.0; the float goes on to about 2 at 65535 while
// the mirrors stay at their maximum.
void qv_Input_SetHalfAxis(int control, qvInputDevice& d, int32_t raw)
{
    if (raw <= 100) {
        ClearValue(d, control);
        return;
    }
    d.current.Set(control);
    qv_Input_SetValue(d, control, float(raw > 65535 ? 65535 : raw) / 32767.0f);
}
