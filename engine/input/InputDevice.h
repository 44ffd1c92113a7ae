// Input devices and the input frame. Every source of input (keyboard, mouse, pads, the touch
// device) is one qvInputDevice record with numbered controls: a digital state in seven bit sets
// and an analog value (a float with signed 8-bit and 16-bit mirrors), so the control mappings
// read keys, buttons, sticks and mouse movement alike. The engine keeps 16 records in one table;
// a keyboard or mouse that does not fit lives on the heap. qv_Input_Update runs once per frame
// after rendering: it presents the frame through the display's hook, rescans the pads after a
// device change and polls every device. Pads, the touch device and the mouse read as idle while
// the console's input line is open. Main thread only.
#pragma once

#include <cstdint>

struct _SDL_Joystick;
struct _SDL_GameController;
struct qvKeyEntry;
class qvTouchControlSet;

enum qvInputDeviceType : int32_t {
    QV_DEVICE_NONE = 0,
    QV_DEVICE_KEYBOARD = 2,
    QV_DEVICE_MOUSE = 3,
    QV_DEVICE_JOYSTICK = 4,   // a pad read from its raw axes, buttons and hats
    QV_DEVICE_CONTROLLER = 7, // a pad with a known layout (an SDL game controller)
    QV_DEVICE_TOUCH = 19,
};

enum : uint32_t {
    QV_DEVICE_PRESENT = 0x01,
    QV_DEVICE_SEEN = 0x04,        // input arrived or state changed this frame
    QV_DEVICE_NO_RIGHT_X = 0x08,  // right stick missing
    QV_DEVICE_NO_RIGHT_Y = 0x10,  // right stick missing or incomplete
    QV_DEVICE_MODEL = 0x20,       // a pad model with its own mapping
    QV_DEVICE_MESSAGE_FED = 0x40, // fed by window events as they arrive
};

constexpr int QV_INPUT_MAX_DEVICES = 16;
constexpr int QV_INPUT_MAX_CONTROLS = 128;
constexpr int QV_PAD_CONTROL_COUNT = 45;
constexpr float QV_REPEAT_SENTINEL = -9999.0f; // a repeat timer of a control that is not held
constexpr float QV_REPEAT_MARGIN = 0.0001f;    // a timer this close to 0 has run out

// Control numbers of everything that acts as a pad. Y axes are positive upward.
enum qvPadControl : int {
    QV_PAD_LSTICK_X = 0,
    QV_PAD_LSTICK_LEFT = 1,
    QV_PAD_LSTICK_RIGHT = 2,
    QV_PAD_LSTICK_Y = 3,
    QV_PAD_LSTICK_UP = 4,
    QV_PAD_LSTICK_DOWN = 5,
    QV_PAD_LSTICK_PRESSED = 6,
    QV_PAD_RSTICK_X = 7,
    QV_PAD_RSTICK_LEFT = 8,
    QV_PAD_RSTICK_RIGHT = 9,
    QV_PAD_RSTICK_Y = 10,
    QV_PAD_RSTICK_UP = 11,
    QV_PAD_RSTICK_DOWN = 12,
    QV_PAD_RSTICK_PRESSED = 13,
    QV_PAD_DPAD_X = 14,
    QV_PAD_DPAD_LEFT = 15,
    QV_PAD_DPAD_RIGHT = 16,
    QV_PAD_DPAD_Y = 17,
    QV_PAD_DPAD_UP = 18,
    QV_PAD_DPAD_DOWN = 19,
    QV_PAD_L1 = 20,
    QV_PAD_L2 = 21,
    QV_PAD_R1 = 22,
    QV_PAD_R2 = 23,
    QV_PAD_A = 24,
    QV_PAD_B = 25,
    QV_PAD_C = 26,
    QV_PAD_D = 27,
    QV_PAD_START = 28,
    QV_PAD_SELECT = 29,
    QV_PAD_CUSTOM_1 = 30,
    QV_PAD_SENSOR_FIRST = 35,
};

// Mouse controls: movement and wheel, and the three buttons.
enum qvMouseControl : int {
    QV_MOUSE_X = 0,
    QV_MOUSE_X_NEGATED = 1,
    QV_MOUSE_Y = 3,
    QV_MOUSE_Y_NEGATED = 5,
    QV_MOUSE_WHEEL = 10,
    QV_MOUSE_WHEEL_NEGATED = 12,
    QV_MOUSE_BUTTON_LEFT = 24,
    QV_MOUSE_BUTTON_RIGHT = 25,
    QV_MOUSE_BUTTON_MIDDLE = 26,
};

// One bit per control, four words.
struct qvControlBits {
    uint32_t w[4] = {};

    bool Test(int i) const { return (w[i >> 5] >> (i & 31)) & 1u; }
    void Set(int i) { w[i >> 5] |= 1u << (i & 31); }
    void Clear(int i) { w[i >> 5] &= ~(1u << (i & 31)); }
    void Assign(int i, bool on) { on ? Set(i) : Clear(i); }
    void Reset() { w[0] = w[1] = w[2] = w[3] = 0; }
};

// A pad's raw state in the classic joystick order.
struct qvPadRaw {
    int32_t axis[8] = {};                                                   // X, Y, Z, Rx, Ry, Rz, slider 0, slider 1
    uint32_t hat[4] = {0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu}; // centidegrees; all bits: centred
    uint8_t button[128] = {};                                               // 0x80 pressed
};

// A game controller's state in the classic pad layout: Y axes positive upward, triggers 0..255.
struct qvPadState {
    uint32_t packet = 0;
    uint16_t buttons = 0; // QV_PADBUTTON_...
    uint8_t leftTrigger = 0, rightTrigger = 0;
    int16_t leftX = 0, leftY = 0, rightX = 0, rightY = 0;
};
enum : uint16_t {
    QV_PADBUTTON_DPAD_UP = 0x0001,
    QV_PADBUTTON_DPAD_DOWN = 0x0002,
    QV_PADBUTTON_DPAD_LEFT = 0x0004,
    QV_PADBUTTON_DPAD_RIGHT = 0x0008,
    QV_PADBUTTON_START = 0x0010,
    QV_PADBUTTON_BACK = 0x0020,
    QV_PADBUTTON_LEFT_THUMB = 0x0040,
    QV_PADBUTTON_RIGHT_THUMB = 0x0080,
    QV_PADBUTTON_LEFT_SHOULDER = 0x0100,
    QV_PADBUTTON_RIGHT_SHOULDER = 0x0200,
    QV_PADBUTTON_A = 0x1000,
    QV_PADBUTTON_B = 0x2000,
    QV_PADBUTTON_X = 0x4000,
    QV_PADBUTTON_Y = 0x8000,
};

// The record of one device. Copying a record moves the device: its handles and buffers are held
// by value (the table's compaction relies on it); only qv_Input_ReleaseDevice frees them.
struct qvInputDevice {
    int32_t type = QV_DEVICE_NONE;
    uint32_t flags = 0;
    qvTouchControlSet* owner = nullptr; // a touch device's control set
    int32_t controlCount = 0;
    int32_t wordCount = 0;
    float rampRate = 0.0f; // per second
    int32_t index = 0;     // position in the table
    float repeatDelay = 0.0f, repeatInterval = 0.0f;
    float repeatTimer[QV_INPUT_MAX_CONTROLS] = {};

    qvControlBits pressed; // pressed this frame
    qvControlBits latch;
    qvControlBits current;
    qvControlBits previous;
    qvControlBits repeat; // pressed or auto-repeated this frame
    qvControlBits analog; // a real analog source: not ramped
    qvControlBits sign;   // a signed axis

    int8_t value8[QV_INPUT_MAX_CONTROLS] = {};
    int16_t value16[QV_INPUT_MAX_CONTROLS] = {};
    float value[QV_INPUT_MAX_CONTROLS] = {};

    float deadZone[4] = {}; // left X, left Y, right X, right Y
    int32_t centre[4] = {};
    uint8_t subtractCentre[4] = {};
    float crossDeadZone[4] = {};

    // Mouse.
    int32_t dx = 0, dy = 0, wheel = 0;
    int32_t x = 0, y = 0, z = 0;
    int32_t carriedX = 0, carriedY = 0; // cursor moves made by the program, kept out of dx, dy
    int32_t hold = 0;                   // polls the cursor stays held at the reference point
    int32_t releaseMs = 0;              // when the left button was last seen up
    bool releaseStored = false;
    bool pending = false; // cleared when the position is read with it (qv_Mouse_GetPosition)

    // Keyboard.
    uint16_t* keyList = nullptr;    // 128 key codes, one per control
    qvKeyEntry* keyTable = nullptr; // 256 keys

    // Pads.
    _SDL_GameController* controller = nullptr;
    _SDL_Joystick* joystick = nullptr;
    int32_t instanceId = -1; // SDL's joystick instance id
    uint32_t productId = 0;  // vendor in the low 16 bits, product in the high 16 bits
    char productName[260] = {};
    int32_t axisCount = 0, buttonCount = 0, hatCount = 0;
    bool axisPresent[8] = {};
    qvPadRaw raw;
    uint16_t userIndex = 0;
    bool capabilitiesRead = false;
    qvPadState lastState;
};

// ---- the table ---------------------------------------------------------------------------------
qvInputDevice* qv_Input_Devices(); // the 16 records
int& qv_Input_DeviceCount();       // records in use, from slot 0
qvInputDevice*& qv_Input_CurrentKeyboard();
qvInputDevice*& qv_Input_CurrentMouse();
qvInputDevice*& qv_Input_CurrentTouch();
// The next free record: the table while it has room, else null (pads are not added then).
qvInputDevice* qv_Input_NextRecord();
// Sets a record's defaults (45 controls, 2 words, ramp 2.0, repeat 0.2 / 0.1, dead zones 0.2).
void qv_Input_SetDefaults(qvInputDevice& device, int index);

// ---- life cycle --------------------------------------------------------------------------------
// Clears the table, sets every record's defaults, opens the devices (keyboard, mouse, pads),
// assigns them to players and stops every pad's vibration. False when SDL's input could not
// start: the fatal report "Direct input failed" then carries SDL's error.
bool qv_Input_Initialise();
void qv_Input_Startup();
// Puts input into the engine's start-up and shut-down (after the file layer, before sound); the
// application shell calls it once before qv_Startup. False when the engine's hook table is full.
bool qv_Input_RegisterEngineHooks();
void qv_Input_Update();
void qv_Input_PollDevices();
// Clears every device's bit sets and values (the latch stays, so a control held through the
// clear is not pressed again), the key table, the character queue and the mouse state.
void qv_Input_ClearAll();
// Releases every device and the keyboard's and mouse's heap records.
void qv_Input_Shutdown();
// Releases one record: closes its pad, frees a keyboard's tables; its type becomes 0.
void qv_Input_ReleaseDevice(qvInputDevice& device);
// Moves the records down over empty ones; the current pointers follow their records; the slots
// from the count up become empty records.
void qv_InputDevices_Compact();

bool qv_Input_HasDeviceOfType(int type);
uint16_t qv_Input_GetActiveDeviceMask();
void qv_Input_ClearSeenFlags();
// Left X and right X dead zones = a, left Y and right Y = b, in every record.
void qv_Input_SetDeadZones(float a, float b);
// Frames per second, measured every 10 frames.
float qv_Input_FrameRate();

// ---- control routines ------------------------------------------------------------------------
void qv_Input_DetectEdges(qvInputDevice& device);
void qv_Input_UpdateRepeat(qvInputDevice& device, float dt);
void qv_Input_RampButton(qvInputDevice& device, int control, float dt);
void qv_Input_RampAxis(qvInputDevice& device, int axis, int positive, int negative, float dt);
void qv_Input_SplitAxis(qvInputDevice& device, int axis, int negative, int positive);
// (|v| - d) / (1 - d), 0 inside the dead zone, with the sign of v.
float qv_Input_ApplyDeadZone(float v, float d);
void qv_Input_ReadStick(int32_t rawX, int32_t rawY, qvInputDevice& device, int axisX, int axisY,
                        float dzX, float dzY, float crossX, float crossY, int32_t centreX,
                        int32_t centreY, bool subtractX, bool subtractY);
void qv_Input_SetHalfAxis(int control, qvInputDevice& device, int32_t raw);
// Sets a control's float value with both mirrors.
void qv_Input_SetValue(qvInputDevice& device, int control, float value);
// The frame's length in seconds, as the routines above use it.
float qv_Input_FrameSeconds();
