/*
 * Finds game pads through SDL, maps their input onto one common set of controls and drives their
 * rumble motors. Pads that SDL knows as game controllers are read into a qvPadState and mapped by
 * one function; other joysticks are read into d.raw and mapped by a function picked from the
 * vendor and product id. Both paths set control bits first, then derive values and ramps, and end
 * with repeat and edge detection. Rescanning closes lost pads and opens new ones, keeping a
 * controller's record for its return but removing a joystick's. Vibration is kept apart from the
 * records, in an array with the same index as the device table.
 */
#include "engine/input/Pad.h"

#include "engine/input/ControlMappings.h"
#include "engine/input/InputDevice.h"
#include "engine/input/Window.h"

#include <SDL2/SDL.h>

#include <cmath>
#include <cstring>

namespace {

// ---- model table ----------------------------------------------------------------------------------
struct ModelEntry {
    uint16_t vendor, product;
    qvPadModel model;
    bool ownMapping; // the record gets QV_DEVICE_MODEL
};
constexpr ModelEntry kModels[] = {
    {0x045E, 0x028E, qvPadModel::Model045E, true},
    {0x045E, 0x02A1, qvPadModel::Model045E, true},
    {0x045E, 0x0719, qvPadModel::Model045E, true},
    {0x0738, 0x4516, qvPadModel::Model0738, true},
    {0x047D, 0x4003, qvPadModel::Model047D, false},
    {0x0925, 0x8866, qvPadModel::Model0925, true},
    {0x0B43, 0x0001, qvPadModel::Model0B43, true},
};

// The id holds the vendor in its low 16 bits and the product in its high 16, as AddController and
// AddJoystick pack it: vendor 0x045E with product 0x028E is 0x028E045E. Null means the model is
// not listed.
const ModelEntry* FindModel(uint32_t productId)
{
    for (const ModelEntry& m : kModels)
        if (m.vendor == (productId & 0xFFFF) && m.product == (productId >> 16)) return &m;
    return nullptr;
}

// Indexes into raw.axis and axisPresent. ReadJoystick copies SDL's axes in order, so Z is SDL axis
// 2 and Rz is axis 5.
enum Axis { X = 0,
            Y,
            Z,
            Rx,
            Ry,
            Rz,
            Slider0,
            Slider1 };

// Negating INT32_MIN would overflow, so it becomes the largest positive value.
int32_t Neg(int32_t v) { return v == INT32_MIN ? INT32_MAX : -v; }
// A button number outside 0 to 127 counts as not pressed. Bit 0x80 is the mark ReadJoystick stores
// for a pressed button.
bool Pressed(const qvInputDevice& d, int button) { return button >= 0 && button < 128 && (d.raw.button[button] & 0x80); }

// Sets the control but does not clear it when the button is up. Two buttons can therefore feed one
// control, and the set has to start empty before a poll maps into it.
void Button(qvInputDevice& d, int control, int button)
{
    if (Pressed(d, button)) d.current.Set(control);
}

// Marks the matching d-pad axis as active together with the direction.
void Direction(qvInputDevice& d, int control)
{
    d.current.Set(control);
    d.current.Set(control == QV_PAD_DPAD_LEFT || control == QV_PAD_DPAD_RIGHT ? QV_PAD_DPAD_X : QV_PAD_DPAD_Y);
}

void DpadButtons(qvInputDevice& d)
{
    if (Pressed(d, 12)) Direction(d, QV_PAD_DPAD_UP);
    if (Pressed(d, 13)) Direction(d, QV_PAD_DPAD_RIGHT);
    if (Pressed(d, 14)) Direction(d, QV_PAD_DPAD_DOWN);
    if (Pressed(d, 15)) Direction(d, QV_PAD_DPAD_LEFT);
}

// Accepts the four straight directions only: a diagonal such as 4500 and the centred value both
// press nothing.
void HatExact(qvInputDevice& d)
{
    switch (d.raw.hat[0]) {
    case 0: Direction(d, QV_PAD_DPAD_UP); break;
    case 9000: Direction(d, QV_PAD_DPAD_RIGHT); break;
    case 18000: Direction(d, QV_PAD_DPAD_DOWN); break;
    case 27000: Direction(d, QV_PAD_DPAD_LEFT); break;
    default: break;
    }
}

// Diagonals press two directions.
void HatSectors(qvInputDevice& d)
{
    uint32_t h = d.raw.hat[0];
    // The centred value is larger than 29250 and would otherwise read as up.
    if (h == 0xFFFFFFFFu) return;
    if (h > 29250 || h < 6750) Direction(d, QV_PAD_DPAD_UP);
    if (h > 2250 && h < 15750) Direction(d, QV_PAD_DPAD_RIGHT);
    if (h > 11250 && h < 24750) Direction(d, QV_PAD_DPAD_DOWN);
    if (h > 20250 && h < 33750) Direction(d, QV_PAD_DPAD_LEFT);
}

// Marks the stick controls as analog and signed. The loops rely on each stick's ids being
// consecutive from its X control to its down control.
void StickMasks(qvInputDevice& d, bool right)
{
    for (int i = QV_PAD_LSTICK_X; i <= QV_PAD_LSTICK_DOWN; ++i) {
        d.analog.Set(i);
        d.sign.Set(i);
    }
    if (!right) return;
    for (int i = QV_PAD_RSTICK_X; i <= QV_PAD_RSTICK_DOWN; ++i) {
        d.analog.Set(i);
        d.sign.Set(i);
    }
}

// The two sticks read alike; only their controls and their dead-zone/centre slots differ.
struct StickControls {
    int x, y, left, right, down, up;
    int slot; // first of the stick's two slots in deadZone, crossDeadZone, centre and subtractCentre
};
constexpr StickControls kLeftStick = {QV_PAD_LSTICK_X, QV_PAD_LSTICK_Y, QV_PAD_LSTICK_LEFT,
                                      QV_PAD_LSTICK_RIGHT, QV_PAD_LSTICK_DOWN, QV_PAD_LSTICK_UP, 0};
constexpr StickControls kRightStick = {QV_PAD_RSTICK_X, QV_PAD_RSTICK_Y, QV_PAD_RSTICK_LEFT,
                                       QV_PAD_RSTICK_RIGHT, QV_PAD_RSTICK_DOWN, QV_PAD_RSTICK_UP, 2};

// Expects y with up positive, so mappers negate the axes that grow downwards. The combined axes
// are read first, because the split into left, right, down and up works from them.
void Stick(qvInputDevice& d, const StickControls& s, int32_t x, int32_t y)
{
    const int i = s.slot, j = s.slot + 1;
    qv_Input_ReadStick(x, y, d, s.x, s.y, d.deadZone[i], d.deadZone[j], d.crossDeadZone[i], d.crossDeadZone[j],
                       d.centre[i], d.centre[j], d.subtractCentre[i], d.subtractCentre[j]);
    qv_Input_SplitAxis(d, s.x, s.left, s.right);
    qv_Input_SplitAxis(d, s.y, s.down, s.up);
}

void Face(qvInputDevice& d, int a, int b, int c, int dd)
{
    Button(d, QV_PAD_A, a);
    Button(d, QV_PAD_B, b);
    Button(d, QV_PAD_C, c);
    Button(d, QV_PAD_D, dd);
}

void Shoulders(qvInputDevice& d, int l1, int r1, int l2, int r2)
{
    Button(d, QV_PAD_L1, l1);
    Button(d, QV_PAD_R1, r1);
    Button(d, QV_PAD_L2, l2);
    Button(d, QV_PAD_R2, r2);
}

// Start, select and the two stick presses.
void Centre(qvInputDevice& d, int start, int select, int lPress, int rPress)
{
    Button(d, QV_PAD_START, start);
    Button(d, QV_PAD_SELECT, select);
    Button(d, QV_PAD_LSTICK_PRESSED, lPress);
    Button(d, QV_PAD_RSTICK_PRESSED, rPress);
}

// The mappers call this last, when their buttons and directions are set, so that the ramps work on
// this poll's state.
void Finish(qvInputDevice& d)
{
    float dt = qv_Input_FrameSeconds();
    qv_Input_RampAxis(d, QV_PAD_DPAD_X, QV_PAD_DPAD_RIGHT, QV_PAD_DPAD_LEFT, dt);
    qv_Input_RampAxis(d, QV_PAD_DPAD_Y, QV_PAD_DPAD_UP, QV_PAD_DPAD_DOWN, dt);
    qv_Input_RampButton(d, QV_PAD_LSTICK_PRESSED, dt);
    qv_Input_RampButton(d, QV_PAD_RSTICK_PRESSED, dt);
    for (int i = QV_PAD_L1; i <= QV_PAD_SELECT; ++i) qv_Input_RampButton(d, i, dt);
}

// Looks for the right stick on Rx and Ry first, then on Z and Rz. Six axes give Rx and Ry, three
// give Z alone with the vertical flagged as missing, and two give no right stick.
void MapGeneric(qvInputDevice& d)
{
    const int32_t* a = d.raw.axis;
    bool right = false;
    // Cleared on each poll because the choice below is made anew and only sets these flags.
    d.flags &= ~(QV_DEVICE_NO_RIGHT_X | QV_DEVICE_NO_RIGHT_Y);
    if (d.axisPresent[Rx] && d.axisPresent[Ry]) right = true;
    else if (d.axisPresent[Z]) {
        right = true;
        if (!d.axisPresent[Rz]) d.flags |= QV_DEVICE_NO_RIGHT_Y;
    } else d.flags |= QV_DEVICE_NO_RIGHT_X | QV_DEVICE_NO_RIGHT_Y;
    StickMasks(d, right);
    Stick(d, kLeftStick, a[X], Neg(a[Y]));
    if (d.axisPresent[Rx] && d.axisPresent[Ry]) Stick(d, kRightStick, a[Rx], Neg(a[Ry]));
    else if (d.axisPresent[Z]) Stick(d, kRightStick, a[Z], Neg(a[Rz]));
    // Buttons 12 to 15 are the d-pad fallback. With 14 buttons or fewer, 14 and 15 do not exist,
    // so a hat is preferred; a pad with 16 buttons uses them even if it also has a hat.
    if (d.buttonCount <= 14 && d.hatCount > 0) HatExact(d);
    else DpadButtons(d);
    Face(d, 0, 1, 2, 3);
    Shoulders(d, 6, 7, 4, 5);
    Centre(d, 9, 8, 10, 11);
    Finish(d);
}

void Map045E(qvInputDevice& d)
{
    const int32_t* a = d.raw.axis;
    StickMasks(d, true);
    Stick(d, kLeftStick, a[X], Neg(a[Y]));
    Stick(d, kRightStick, a[Rx], Neg(a[Ry]));
    // The d-pad is accepted as buttons and as a hat. Both only set bits, so a direction reported
    // twice does no harm.
    DpadButtons(d);
    HatSectors(d);
    Face(d, 0, 1, 3, 2);
    Button(d, QV_PAD_L1, 4);
    Button(d, QV_PAD_R1, 5);
    d.analog.Set(QV_PAD_L2);
    d.analog.Set(QV_PAD_R2);
    // Both triggers share axis Z, one on each side of its centre. At -20000 L2 is handed 20000 and
    // R2 -20000, so each sees its own side as positive.
    qv_Input_SetHalfAxis(QV_PAD_L2, d, Neg(a[Z]));
    qv_Input_SetHalfAxis(QV_PAD_R2, d, a[Z]);
    Centre(d, 7, 6, 8, 9);
    Finish(d);
}

// On this pad the right stick's horizontal axis is negated as well as its vertical one.
void Map0738(qvInputDevice& d)
{
    const int32_t* a = d.raw.axis;
    StickMasks(d, true);
    Stick(d, kLeftStick, a[X], Neg(a[Y]));
    Stick(d, kRightStick, Neg(a[Rx]), Neg(a[Ry]));
    Face(d, 0, 1, 3, 2);
    Shoulders(d, 10, 11, 4, 5);
    Centre(d, 6, 7, 8, 9);
    // L1 and R1 are full-value buttons on this pad, not ramped.
    for (int c : {QV_PAD_L1, QV_PAD_R1}) {
        d.analog.Set(c);
        qv_Input_SetValue(d, c, d.current.Test(c) ? 1.0f : 0.0f);
    }
    Finish(d);
}

// A pad without a right stick: its Rx and first slider carry the d-pad instead. Their sign alone
// decides, so any value other than 0 presses a direction.
void Map047D(qvInputDevice& d)
{
    const int32_t* a = d.raw.axis;
    StickMasks(d, false);
    Stick(d, kLeftStick, a[X], Neg(a[Y]));
    if (a[Rx] < 0) Direction(d, QV_PAD_DPAD_UP);
    if (a[Rx] > 0) Direction(d, QV_PAD_DPAD_DOWN);
    if (a[Slider0] < 0) Direction(d, QV_PAD_DPAD_LEFT);
    if (a[Slider0] > 0) Direction(d, QV_PAD_DPAD_RIGHT);
    Face(d, 0, 3, 4, 1);
    // The shoulder rocker rests at the centre of Rz: only a push past 1000 either way counts.
    if (a[Rz] < -1000) d.current.Set(QV_PAD_L1);
    if (a[Rz] > 1000) d.current.Set(QV_PAD_R1);
    Button(d, QV_PAD_L2, 7);
    Button(d, QV_PAD_R2, 6);
    Centre(d, 9, 8, 2, 5);
    Button(d, QV_PAD_SELECT, 10); // a second select button
    float dt = qv_Input_FrameSeconds();
    for (int c : {QV_PAD_R1, QV_PAD_R2, QV_PAD_L1, QV_PAD_L2}) qv_Input_RampButton(d, c, dt);
    Finish(d);
}

void Map0925(qvInputDevice& d)
{
    const int32_t* a = d.raw.axis;
    StickMasks(d, true);
    Stick(d, kLeftStick, a[X], Neg(a[Y]));
    Stick(d, kRightStick, Neg(a[Z]), Neg(a[Rz]));
    // Left and right of the right stick come exchanged on this pad.
    auto swap = [&](int i, int j) {
        // Both bits are read before either is written, and the first value is saved before it is
        // overwritten; otherwise one side would end up on both controls.
        bool bi = d.current.Test(i), bj = d.current.Test(j);
        d.current.Assign(i, bj);
        d.current.Assign(j, bi);
        float vi = d.value[i];
        qv_Input_SetValue(d, i, d.value[j]);
        qv_Input_SetValue(d, j, vi);
    };
    swap(QV_PAD_RSTICK_LEFT, QV_PAD_RSTICK_RIGHT);
    HatExact(d);
    Face(d, 2, 1, 0, 3);
    Shoulders(d, 6, 7, 4, 5);
    Centre(d, 8, 9, 10, 11);
    Finish(d);
}

// The right stick's axes are crossed compared with Map0925: Rz is horizontal and Z vertical.
void Map0B43(qvInputDevice& d)
{
    const int32_t* a = d.raw.axis;
    StickMasks(d, true);
    Stick(d, kLeftStick, a[X], Neg(a[Y]));
    Stick(d, kRightStick, a[Rz], Neg(a[Z]));
    DpadButtons(d);
    Face(d, 2, 1, 0, 3);
    Shoulders(d, 6, 7, 4, 5);
    Centre(d, 9, 8, 10, 11);
    Finish(d);
}

// ---- SDL reads -------------------------------------------------------------------------------------
void ReadJoystick(qvInputDevice& d)
{
    SDL_Joystick* j = d.joystick;
    for (int i = 0; i < 8; ++i) d.raw.axis[i] = i < d.axisCount ? SDL_JoystickGetAxis(j, i) : 0;
    for (int i = 0; i < 4; ++i) d.raw.hat[i] = i < d.hatCount ? qv_Pad_HatCentidegrees(SDL_JoystickGetHat(j, i)) : 0xFFFFFFFFu;
    for (int i = 0; i < 128; ++i) d.raw.button[i] = i < d.buttonCount && SDL_JoystickGetButton(j, i) ? 0x80 : 0;
}

// Without the special case -32768 would wrap back to itself, and a stick pushed fully up would
// read as fully down.
int16_t NegY(Sint16 v) { return v == -32768 ? int16_t(32767) : int16_t(-v); }

qvPadState ReadController(SDL_GameController* c, uint32_t packet)
{
    qvPadState s;
    s.packet = packet;
    struct {
        SDL_GameControllerButton button;
        uint16_t bit;
    } const kButtons[] = {
        {SDL_CONTROLLER_BUTTON_DPAD_UP, QV_PADBUTTON_DPAD_UP},
        {SDL_CONTROLLER_BUTTON_DPAD_DOWN, QV_PADBUTTON_DPAD_DOWN},
        {SDL_CONTROLLER_BUTTON_DPAD_LEFT, QV_PADBUTTON_DPAD_LEFT},
        {SDL_CONTROLLER_BUTTON_DPAD_RIGHT, QV_PADBUTTON_DPAD_RIGHT},
        {SDL_CONTROLLER_BUTTON_START, QV_PADBUTTON_START},
        {SDL_CONTROLLER_BUTTON_BACK, QV_PADBUTTON_BACK},
        {SDL_CONTROLLER_BUTTON_LEFTSTICK, QV_PADBUTTON_LEFT_THUMB},
        {SDL_CONTROLLER_BUTTON_RIGHTSTICK, QV_PADBUTTON_RIGHT_THUMB},
        {SDL_CONTROLLER_BUTTON_LEFTSHOULDER, QV_PADBUTTON_LEFT_SHOULDER},
        {SDL_CONTROLLER_BUTTON_RIGHTSHOULDER, QV_PADBUTTON_RIGHT_SHOULDER},
        {SDL_CONTROLLER_BUTTON_A, QV_PADBUTTON_A},
        {SDL_CONTROLLER_BUTTON_B, QV_PADBUTTON_B},
        {SDL_CONTROLLER_BUTTON_X, QV_PADBUTTON_X},
        {SDL_CONTROLLER_BUTTON_Y, QV_PADBUTTON_Y},
    };
    for (const auto& b : kButtons)
        if (SDL_GameControllerGetButton(c, b.button)) s.buttons |= b.bit;
    // SDL's triggers run 0..32767; the classic pad reports 0..255.
    auto trigger = [&](SDL_GameControllerAxis axis) {
        int v = SDL_GameControllerGetAxis(c, axis);
        // 32767 >> 7 is 255 and 16384 >> 7 is 128, so the full range fits a byte without further
        // clamping at the top.
        return uint8_t(v < 0 ? 0 : v >> 7);
    };
    s.leftTrigger = trigger(SDL_CONTROLLER_AXIS_TRIGGERLEFT);
    s.rightTrigger = trigger(SDL_CONTROLLER_AXIS_TRIGGERRIGHT);
    s.leftX = SDL_GameControllerGetAxis(c, SDL_CONTROLLER_AXIS_LEFTX);
    // SDL's Y grows downwards; it is turned so that up is positive, as the stick code expects.
    s.leftY = NegY(SDL_GameControllerGetAxis(c, SDL_CONTROLLER_AXIS_LEFTY));
    s.rightX = SDL_GameControllerGetAxis(c, SDL_CONTROLLER_AXIS_RIGHTX);
    s.rightY = NegY(SDL_GameControllerGetAxis(c, SDL_CONTROLLER_AXIS_RIGHTY));
    return s;
}

// Only records with an open handle count, so an id left in a closed record cannot hide a pad that
// has come back.
bool OpenInRecord(SDL_JoystickID id)
{
    qvInputDevice* devices = qv_Input_Devices();
    for (int r = 0; r < qv_Input_DeviceCount(); ++r)
        if ((devices[r].controller || devices[r].joystick) && devices[r].instanceId == id) return true;
    return false;
}

// The record a newly found game controller takes: the one it (or another) left behind, lowest
// user index first, else a new record while fewer than four exist.
qvInputDevice* ControllerRecord()
{
    qvInputDevice* devices = qv_Input_Devices();
    qvInputDevice* free = nullptr;
    bool used[QV_PAD_MAX_CONTROLLERS] = {};
    int count = 0;
    for (int r = 0; r < qv_Input_DeviceCount(); ++r) {
        qvInputDevice& d = devices[r];
        if (d.type != QV_DEVICE_CONTROLLER) continue;
        ++count;
        if (d.userIndex < QV_PAD_MAX_CONTROLLERS) used[d.userIndex] = true;
        // A controller record without an open handle is free. Taking the lowest user index lets
        // the first pad to return become the first player again.
        if (!d.controller && (!free || d.userIndex < free->userIndex)) free = &d;
    }
    if (free) return free;
    if (count >= QV_PAD_MAX_CONTROLLERS) return nullptr;
    qvInputDevice* d = qv_Input_NextRecord();
    if (!d) return nullptr;
    // The new record gets the lowest index not in use: with 0 and 2 taken it becomes 1.
    for (int u = 0; u < QV_PAD_MAX_CONTROLLERS; ++u)
        if (!used[u]) {
            d->userIndex = uint16_t(u);
            break;
        }
    d->type = QV_DEVICE_CONTROLLER;
    ++qv_Input_DeviceCount();
    return d;
}

void CopyName(qvInputDevice& d, const char* name)
{
    std::memset(d.productName, 0, sizeof d.productName);
    // One byte less than the buffer is copied, so the zero written by memset still ends a name
    // that is too long.
    if (name) std::strncpy(d.productName, name, sizeof d.productName - 1);
}

// The record is chosen before the pad is opened, so no handle is left without an owner. If opening
// fails, a record just made stays in the table as a free one for the next attempt.
bool AddController(int deviceIndex)
{
    qvInputDevice* d = ControllerRecord();
    if (!d) return false;
    SDL_GameController* c = SDL_GameControllerOpen(deviceIndex);
    if (!c) return false;
    d->controller = c;
    // This handle belongs to the controller and is closed with it; it must not be closed
    // separately.
    d->joystick = SDL_GameControllerGetJoystick(c);
    d->instanceId = SDL_JoystickInstanceID(d->joystick);
    d->productId = uint32_t(SDL_GameControllerGetVendor(c)) | uint32_t(SDL_GameControllerGetProduct(c)) << 16;
    CopyName(*d, SDL_GameControllerName(c));
    d->flags |= QV_DEVICE_PRESENT;
    SDL_GameControllerSetPlayerIndex(c, d->userIndex);
    return true;
}

// The device count goes up only at the end, so a joystick that fails to open does not enter the
// table.
bool AddJoystick(int deviceIndex)
{
    qvInputDevice* d = qv_Input_NextRecord();
    if (!d) return false;
    SDL_Joystick* j = SDL_JoystickOpen(deviceIndex);
    if (!j) return false;
    d->joystick = j;
    d->instanceId = SDL_JoystickInstanceID(j);
    d->rampRate = 2.0f;
    d->repeatDelay = 0.2f;
    d->repeatInterval = 0.1f;
    d->productId = uint32_t(SDL_JoystickGetVendor(j)) | uint32_t(SDL_JoystickGetProduct(j)) << 16;
    CopyName(*d, SDL_JoystickName(j));
    d->flags = QV_DEVICE_PRESENT;
    d->type = QV_DEVICE_JOYSTICK;
    d->axisCount = SDL_JoystickNumAxes(j);
    d->buttonCount = SDL_JoystickNumButtons(j);
    d->hatCount = SDL_JoystickNumHats(j);
    // SDL gives only a number of axes, so presence always runs from the first axis without gaps.
    // If SDL reports an error with a negative count, none is present.
    for (int i = 0; i < 8; ++i) d->axisPresent[i] = i < d->axisCount;
    ++qv_Input_DeviceCount();
    return true;
}

// ---- vibration -------------------------------------------------------------------------------------
struct Motor {
    float strength = 0.0f;
    int32_t startMs = 0;
    float duration = 0.0f;
    bool fade = false;
};
// Motor a is sent as the right speed and b as the left. The sent values remember the last speeds
// passed to SDL, so that idle pads can be skipped.
struct Vibration {
    Motor a, b;
    bool suspended = false;
    float sentLeft = 0.0f, sentRight = 0.0f;
};
Vibration s_vibration[QV_INPUT_MAX_DEVICES];

float MotorSpeed(Motor& m, int32_t now)
{
    if (m.strength == 0.0f) return 0.0f;
    // A duration of 0 or less (or not a number) would divide into infinity: such an envelope ends.
    if (!(m.duration > 0.0f)) {
        m.strength = 0.0f;
        return 0.0f;
    }
    float t = 0.001f * float(now - m.startMs) / m.duration;
    if (t > 1.0f) {
        m.strength = 0.0f;
        return 0.0f;
    }
    // A future start yields silence but keeps the strength, so the envelope still plays when its
    // time comes.
    if (t < 0.0f) return 0.0f; // not started yet
    return m.fade ? m.strength * (1.0f - t) : m.strength;
}

// Replaces whatever the motor was playing. A strength that is not a number differs from itself and
// is stored as 0, which means idle.
void SetMotor(Motor& m, bool fade, int32_t start, float strength, float duration)
{
    m.fade = fade;
    m.startMs = start;
    m.strength = strength != strength ? 0.0f : strength;
    m.duration = duration;
}

// The limits come before the conversion because a float outside the Uint16 range has no defined
// result. The negated test also catches a speed that is not a number. 0.5 becomes 32767.
Uint16 MotorWord(float speed)
{
    if (!(speed > 0.0f)) return 0;
    if (speed >= 1.0f) return 65535;
    return Uint16(speed * 65535.0f);
}

} // namespace

qvPadModel qv_Pad_ModelOf(uint32_t productId)
{
    const ModelEntry* m = FindModel(productId);
    return m ? m->model : qvPadModel::Generic;
}

// Angles run clockwise from up in hundredths of a degree. Centre and any unexpected combination
// give 0xFFFFFFFF, which the hat readers treat as no direction.
uint32_t qv_Pad_HatCentidegrees(uint8_t hat)
{
    switch (hat) {
    case SDL_HAT_UP: return 0;
    case SDL_HAT_RIGHTUP: return 4500;
    case SDL_HAT_RIGHT: return 9000;
    case SDL_HAT_RIGHTDOWN: return 13500;
    case SDL_HAT_DOWN: return 18000;
    case SDL_HAT_LEFTDOWN: return 22500;
    case SDL_HAT_LEFT: return 27000;
    case SDL_HAT_LEFTUP: return 31500;
    default: return 0xFFFFFFFFu;
    }
}

// Can be called repeatedly, since pads already open in a record are skipped. Game controllers go
// first, so plain joysticks cannot take the records they need. The add call stands left of the ||
// because the other order would stop opening pads after the first success.
bool qv_Pad_Enumerate()
{
    if (!SDL_WasInit(SDL_INIT_GAMECONTROLLER)) return false;
    bool added = false;
    int count = SDL_NumJoysticks();
    for (int i = 0; i < count; ++i)
        if (SDL_IsGameController(i) && !OpenInRecord(SDL_JoystickGetDeviceInstanceID(i))) added = AddController(i) || added;
    for (int i = 0; i < count; ++i) {
        if (SDL_IsGameController(i) || OpenInRecord(SDL_JoystickGetDeviceInstanceID(i))) continue;
        if (qv_Input_DeviceCount() >= QV_INPUT_MAX_DEVICES) break;
        added = AddJoystick(i) || added;
    }
    if (added) qv_Control_SetChanged();
    return added;
}

// Lost joysticks are released during the walk, but the table is compacted only after it, so
// records do not move under the loop. Devices are assigned after the compaction, and again if the
// search for new pads finds one.
void qv_Pad_Rescan()
{
    qvInputDevice* devices = qv_Input_Devices();
    bool removed = false;
    for (int r = 0; r < qv_Input_DeviceCount(); ++r) {
        qvInputDevice& d = devices[r];
        if (d.type == QV_DEVICE_JOYSTICK && (!d.joystick || !SDL_JoystickGetAttached(d.joystick))) {
            qv_Input_ReleaseDevice(d);
            removed = true;
        } else if (d.type == QV_DEVICE_CONTROLLER && d.controller && !SDL_GameControllerGetAttached(d.controller)) {
            // The record stays, marked absent, so the pad comes back to it.
            SDL_GameControllerClose(d.controller);
            // Both handles are dropped together, because closing the controller also ended its
            // joystick. The null controller is what marks the record as free for ControllerRecord.
            d.controller = nullptr;
            d.joystick = nullptr;
            d.instanceId = -1;
            d.flags &= ~QV_DEVICE_PRESENT;
            d.capabilitiesRead = false;
            qv_Control_SetChanged();
        }
    }
    if (removed) {
        qv_Control_SetChanged();
        qv_InputDevices_Compact();
        qv_Control_AssignDevices();
    }
    if (qv_Pad_Enumerate()) qv_Control_AssignDevices();
}

// Only leaves a mark in the window state; no device is opened or closed here.
void qv_Pad_FlagDeviceChange() { qv_WindowState().deviceChangePending = true; }

void qv_Pad_MapControllerState(qvInputDevice& d, const qvPadState& s)
{
    // Kept so that the next poll can number its state one higher.
    d.lastState = s;
    for (int i : {0, 1, 2, 3, 4, 5, 7, 8, 9, 10, 11, 12, 20, 21, 22, 23}) d.analog.Set(i);
    // The same list without 20 to 23: those controls are analog but carry no sign.
    for (int i : {0, 1, 2, 3, 4, 5, 7, 8, 9, 10, 11, 12}) d.sign.Set(i);
    struct {
        uint16_t bit;
        int control;
    } const kMap[] = {
        {QV_PADBUTTON_DPAD_UP, QV_PAD_DPAD_UP},
        {QV_PADBUTTON_DPAD_DOWN, QV_PAD_DPAD_DOWN},
        {QV_PADBUTTON_DPAD_LEFT, QV_PAD_DPAD_LEFT},
        {QV_PADBUTTON_DPAD_RIGHT, QV_PAD_DPAD_RIGHT},
        {QV_PADBUTTON_LEFT_SHOULDER, QV_PAD_L1},
        {QV_PADBUTTON_RIGHT_SHOULDER, QV_PAD_R1},
        {QV_PADBUTTON_A, QV_PAD_A},
        {QV_PADBUTTON_B, QV_PAD_B},
        {QV_PADBUTTON_X, QV_PAD_D},
        {QV_PADBUTTON_Y, QV_PAD_C},
        {QV_PADBUTTON_START, QV_PAD_START},
        {QV_PADBUTTON_BACK, QV_PAD_SELECT},
        {QV_PADBUTTON_LEFT_THUMB, QV_PAD_LSTICK_PRESSED},
        {QV_PADBUTTON_RIGHT_THUMB, QV_PAD_RSTICK_PRESSED},
    };
    for (const auto& m : kMap)
        if (s.buttons & m.bit) d.current.Set(m.control);
    // The trigger bits must be set before the trigger helper below runs, since it tests them to
    // decide between a value and zero.
    if (s.leftTrigger > QV_PAD_TRIGGER_THRESHOLD) d.current.Set(QV_PAD_L2);
    if (s.rightTrigger > QV_PAD_TRIGGER_THRESHOLD) d.current.Set(QV_PAD_R2);
    for (int c : {QV_PAD_A, QV_PAD_B, QV_PAD_C, QV_PAD_D}) qv_Input_SetValue(d, c, d.current.Test(c) ? 1.0f : 0.0f);

    // Unlike Stick, this passes no centre correction: the centres are 0 and subtraction is off.
    // The dead zones still come from the record.
    qv_Input_ReadStick(s.leftX, s.leftY, d, QV_PAD_LSTICK_X, QV_PAD_LSTICK_Y, d.deadZone[0], d.deadZone[1],
                       d.crossDeadZone[0], d.crossDeadZone[1], 0, 0, false, false);
    qv_Input_ReadStick(s.rightX, s.rightY, d, QV_PAD_RSTICK_X, QV_PAD_RSTICK_Y, d.deadZone[2], d.deadZone[3],
                       d.crossDeadZone[2], d.crossDeadZone[3], 0, 0, false, false);
    qv_Input_SplitAxis(d, QV_PAD_LSTICK_X, QV_PAD_LSTICK_LEFT, QV_PAD_LSTICK_RIGHT);
    qv_Input_SplitAxis(d, QV_PAD_LSTICK_Y, QV_PAD_LSTICK_DOWN, QV_PAD_LSTICK_UP);
    qv_Input_SplitAxis(d, QV_PAD_RSTICK_X, QV_PAD_RSTICK_LEFT, QV_PAD_RSTICK_RIGHT);
    qv_Input_SplitAxis(d, QV_PAD_RSTICK_Y, QV_PAD_RSTICK_DOWN, QV_PAD_RSTICK_UP);

    for (int c : {QV_PAD_L1, QV_PAD_R1}) qv_Input_SetValue(d, c, d.current.Test(c) ? 1.0f : 0.0f);
    auto trigger = [&](int control, uint8_t t) {
        // A trigger at or below the threshold reports 0 in place of a small value, so its bit and
        // its value agree.
        if (!d.current.Test(control)) {
            qv_Input_SetValue(d, control, 0.0f);
            return;
        }
        d.value[control] = float(t) / 255.0f;
        // Repeating the bits stretches a byte to the full positive range: 255 gives 255 | 32640 =
        // 32767, and 0 stays 0. The 8-bit form halves it, so 255 becomes 127.
        d.value16[control] = int16_t(t | t << 7);
        d.value8[control] = int8_t(t >> 1);
    };
    trigger(QV_PAD_L2, s.leftTrigger);
    trigger(QV_PAD_R2, s.rightTrigger);

    float dt = qv_Input_FrameSeconds();
    qv_Input_RampAxis(d, QV_PAD_DPAD_X, QV_PAD_DPAD_RIGHT, QV_PAD_DPAD_LEFT, dt);
    qv_Input_RampAxis(d, QV_PAD_DPAD_Y, QV_PAD_DPAD_UP, QV_PAD_DPAD_DOWN, dt);
    for (int c : {QV_PAD_LSTICK_PRESSED, QV_PAD_RSTICK_PRESSED, QV_PAD_START, QV_PAD_SELECT}) qv_Input_RampButton(d, c, dt);
    // Repeat and edge detection come last because they need the finished state of this poll.
    qv_Input_UpdateRepeat(d, dt);
    qv_Input_DetectEdges(d);
}

// A product id that is not in the table takes the generic mapping. A listed model can have its own
// mapper and still not get QV_DEVICE_MODEL, as ownMapping decides that separately.
void qv_Pad_MapModel(qvInputDevice& d)
{
    const ModelEntry* m = FindModel(d.productId);
    switch (m ? m->model : qvPadModel::Generic) {
    case qvPadModel::Generic: MapGeneric(d); break;
    case qvPadModel::Model045E: Map045E(d); break;
    case qvPadModel::Model0738: Map0738(d); break;
    case qvPadModel::Model047D: Map047D(d); break;
    case qvPadModel::Model0925: Map0925(d); break;
    case qvPadModel::Model0B43: Map0B43(d); break;
    }
    if (m && m->ownMapping) d.flags |= QV_DEVICE_MODEL;
    qv_Input_UpdateRepeat(d, qv_Input_FrameSeconds());
    qv_Input_DetectEdges(d);
}

// A controller that has gone is only marked absent here; its handle stays open until qv_Pad_Rescan
// closes it. A joystick that has gone is left untouched, for the rescan to release.
void qv_Pad_Poll(qvInputDevice& d)
{
    if (d.type == QV_DEVICE_CONTROLLER) {
        if (!d.controller || !SDL_GameControllerGetAttached(d.controller)) {
            d.flags &= ~QV_DEVICE_PRESENT;
            d.capabilitiesRead = false;
            return;
        }
        d.capabilitiesRead = true;
        d.flags |= QV_DEVICE_PRESENT;
        // The packet number is made up by counting polls, so it rises even when nothing on the pad
        // has changed.
        qv_Pad_MapControllerState(d, ReadController(d.controller, d.lastState.packet + 1));
        return;
    }
    if (d.type != QV_DEVICE_JOYSTICK || !d.joystick || !SDL_JoystickGetAttached(d.joystick)) return;
    ReadJoystick(d);
    qv_Pad_MapModel(d);
}

// ---- vibration -------------------------------------------------------------------------------------

void qv_Pad_SetVibrationA(int index, bool fade, int32_t startMs, float strength, float duration)
{
    if (index >= 0 && index < QV_INPUT_MAX_DEVICES) SetMotor(s_vibration[index].a, fade, startMs, strength, duration);
}

void qv_Pad_SetVibrationB(int index, bool fade, int32_t startMs, float strength, float duration)
{
    if (index >= 0 && index < QV_INPUT_MAX_DEVICES) SetMotor(s_vibration[index].b, fade, startMs, strength, duration);
}

// The start is a point in time, not a delay, and is rounded to milliseconds: 1.25 becomes 1250.
// The envelope holds its strength without fading.
void qv_Pad_StartVibrationA(int index, float strength, float duration, float startSeconds)
{
    qv_Pad_SetVibrationA(index, false, int32_t(std::lround(startSeconds * 1000.0f)), strength, duration);
}

void qv_Pad_StartVibrationB(int index, float strength, float duration, float startSeconds)
{
    qv_Pad_SetVibrationB(index, false, int32_t(std::lround(startSeconds * 1000.0f)), strength, duration);
}

// Splits the strength evenly: 1.0 runs each motor at 0.5. Envelopes already playing on either
// motor are replaced.
void qv_Pad_StartVibration(int index, float strength, float duration, float startSeconds)
{
    qv_Pad_StartVibrationA(index, strength * 0.5f, duration, startSeconds);
    qv_Pad_StartVibrationB(index, strength * 0.5f, duration, startSeconds);
}

void qv_Pad_SuspendVibration(int index, bool suspended)
{
    if (index >= 0 && index < QV_INPUT_MAX_DEVICES) s_vibration[index].suspended = suspended;
}

void qv_Pad_UpdateVibration(int32_t now)
{
    for (int i = 0; i < QV_INPUT_MAX_DEVICES; ++i) {
        Vibration& v = s_vibration[i];
        if (v.suspended) continue;
        float a = MotorSpeed(v.a, now);
        float b = MotorSpeed(v.b, now);
        // The order is left then right, so b comes before a.
        qv_Pad_SendVibration(i, b, a);
    }
}

void qv_Pad_SendVibration(int index, float speedLeft, float speedRight)
{
    if (index < 0 || index >= QV_INPUT_MAX_DEVICES) return;
    qvInputDevice& d = qv_Input_Devices()[index];
    if (d.type != QV_DEVICE_CONTROLLER || !(d.flags & QV_DEVICE_PRESENT) || !d.controller) return;
    Vibration& v = s_vibration[index];
    // Idle motors are not told again every frame; a busy pad simply misses one frame's update.
    if (speedLeft == 0.0f && speedRight == 0.0f && v.sentLeft == 0.0f && v.sentRight == 0.0f) return;
    SDL_GameControllerRumble(d.controller, MotorWord(speedLeft), MotorWord(speedRight), QV_PAD_RUMBLE_MS);
    v.sentLeft = speedLeft;
    v.sentRight = speedRight;
}

// Clears the envelopes as well as the motors, or the next update would start them again.
// Suspension is left as it was.
void qv_Pad_StopAllVibration()
{
    qvInputDevice* devices = qv_Input_Devices();
    for (int i = 0; i < QV_INPUT_MAX_DEVICES; ++i) {
        Vibration& v = s_vibration[i];
        v.a.strength = v.b.strength = 0.0f;
        if (devices[i].type == QV_DEVICE_CONTROLLER && (devices[i].flags & QV_DEVICE_PRESENT) && devices[i].controller)
            SDL_GameControllerRumble(devices[i].controller, 0, 0, 0);
        v.sentLeft = v.sentRight = 0.0f;
    }
}

// Gives the speeds as requested, before MotorWord limits them. Both outputs are zeroed first, so
// an index outside the table still yields defined results.
void qv_Pad_LastVibration(int index, float& left, float& right)
{
    left = right = 0.0f;
    if (index < 0 || index >= QV_INPUT_MAX_DEVICES) return;
    left = s_vibration[index].sentLeft;
    right = s_vibration[index].sentRight;
}
