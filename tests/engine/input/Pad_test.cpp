// Pads on SDL's virtual joysticks: game controllers and raw joysticks told apart, the model
// table's mappings, triggers, vibration read back in the rumble callback, and unplugging.
#include "InputTestSupport.h"

#include "engine/input/Pad.h"
#include "engine/input/Touch.h"

#include <gtest/gtest.h>

namespace {

using inputtest::Frame;

// Each test plugs virtual joysticks into SDL, lets the pad code find them, and looks up the
// resulting device record by SDL instance id. Input then runs from SDL to the record: raw buttons,
// axes and hats are set on the joystick, a Frame polls them, and the common controls are read
// back. Vibration runs the other way, ending in a callback that stores the last motor strengths in
// a global. The order matters: SDL finds a joystick by instance id only once it is open, so a test
// must enumerate or rescan before it sets input.
struct Rumble {
    int calls = 0;
    Uint16 low = 0, high = 0;
};
Rumble s_rumble;

// SDL calls this through the descriptor filled in by Attach. One global serves all virtual pads,
// so with several plugged in the last call wins. Returning 0 tells SDL the rumble succeeded.
int OnRumble(void*, Uint16 low, Uint16 high)
{
    ++s_rumble.calls;
    s_rumble.low = low;
    s_rumble.high = high;
    return 0;
}

class PadTest : public inputtest::InputFixture {
protected:
    void SetUp() override
    {
        InputFixture::SetUp();
        // The global outlives a test, so strengths left by an earlier one must be wiped here.
        s_rumble = Rumble{};
    }
    void TearDown() override
    {
        // Input is shut down while the virtual joysticks still exist. The loop then keeps
        // detaching index 0, because SDL moves the remaining devices down after each removal.
        qv_Input_Shutdown();
        while (SDL_NumJoysticks() > 0) SDL_JoystickDetachVirtual(0);
        InputFixture::TearDown();
    }
    // Returns the instance id and not the device index, since indexes shift when another joystick
    // is detached. A failed attach is reported but does not stop the test: gtest's ASSERT macros
    // cannot be used in a function that returns a value.
    static SDL_JoystickID Attach(bool controller, uint16_t vendor, uint16_t product, int buttons = 16, int hats = 1)
    {
        SDL_VirtualJoystickDesc desc{};
        desc.version = SDL_VIRTUAL_JOYSTICK_DESC_VERSION;
        // This choice decides which kind of record the tests expect: QV_DEVICE_CONTROLLER for
        // true, QV_DEVICE_JOYSTICK for false.
        desc.type = controller ? SDL_JOYSTICK_TYPE_GAMECONTROLLER : SDL_JOYSTICK_TYPE_UNKNOWN;
        // Six axes are enough for both sticks and both triggers of SDL's controller layout.
        desc.naxes = 6;
        desc.nbuttons = Uint16(buttons);
        desc.nhats = Uint16(hats);
        desc.vendor_id = vendor;
        desc.product_id = product;
        desc.name = "test pad";
        desc.Rumble = OnRumble;
        int index = SDL_JoystickAttachVirtualEx(&desc);
        EXPECT_GE(index, 0) << SDL_GetError();
        return SDL_JoystickGetDeviceInstanceID(index);
    }
    // SDL detaches by device index, so the id is first turned back into its present index. An id
    // that is no longer plugged in does nothing.
    static void Detach(SDL_JoystickID id)
    {
        for (int i = 0; i < SDL_NumJoysticks(); ++i)
            if (SDL_JoystickGetDeviceInstanceID(i) == id) SDL_JoystickDetachVirtual(i);
    }
    // Finds only records with an open joystick. The result points into the device table, not at a
    // particular pad: after an unplug the same address may hold another device, so look it up
    // again.
    static qvInputDevice* Record(SDL_JoystickID id)
    {
        for (int r = 0; r < qv_Input_DeviceCount(); ++r)
            if (qv_Input_Devices()[r].instanceId == id && (qv_Input_Devices()[r].joystick)) return &qv_Input_Devices()[r];
        return nullptr;
    }
    // Looks at the type alone, so a controller that was unplugged but kept its record still
    // counts.
    static int CountOfType(int type)
    {
        int n = 0;
        for (int r = 0; r < qv_Input_DeviceCount(); ++r) n += qv_Input_Devices()[r].type == type;
        return n;
    }
};

TEST_F(PadTest, AGameControllerIsListedOnceAsType7)
{
    SDL_JoystickID id = Attach(true, 0x045E, 0x028E);
    EXPECT_TRUE(qv_Pad_Enumerate());
    EXPECT_TRUE(qv_Control_HasChanged());
    EXPECT_FALSE(qv_Pad_Enumerate()); // nothing new the second time
    EXPECT_EQ(CountOfType(QV_DEVICE_CONTROLLER), 1);
    EXPECT_EQ(CountOfType(QV_DEVICE_JOYSTICK), 0);
    qvInputDevice* pad = Record(id);
    ASSERT_NE(pad, nullptr);
    EXPECT_EQ(pad->type, QV_DEVICE_CONTROLLER);
    EXPECT_EQ(pad->userIndex, 0);
    // The product id sits in the high 16 bits and the vendor id in the low 16: 0x028E and 0x045E
    // give 0x028E045E.
    EXPECT_EQ(pad->productId, 0x028E045Eu);
    // Pressing A and the left stick up reach the common controls.
    SDL_Joystick* j = SDL_JoystickFromInstanceID(id);
    SDL_JoystickSetVirtualButton(j, SDL_CONTROLLER_BUTTON_A, 1);
    SDL_JoystickSetVirtualButton(j, SDL_CONTROLLER_BUTTON_Y, 1);
    // The lowest raw value is the hard case for the upward flip, because 32768 does not fit in 16
    // bits; the control must still read exactly 1.0.
    SDL_JoystickSetVirtualAxis(j, SDL_CONTROLLER_AXIS_LEFTY, -32768);
    Frame(clock, 16);
    EXPECT_TRUE(pad->pressed.Test(QV_PAD_A));
    EXPECT_TRUE(pad->current.Test(QV_PAD_C)); // Y is button C
    EXPECT_FLOAT_EQ(pad->value[QV_PAD_A], 1.0f);
    EXPECT_FLOAT_EQ(pad->value[QV_PAD_LSTICK_Y], 1.0f); // positive upward
    EXPECT_TRUE(pad->current.Test(QV_PAD_LSTICK_UP));
    EXPECT_TRUE(pad->flags & QV_DEVICE_SEEN);
}

TEST_F(PadTest, KnownModelsAndTheGenericPadGetTheirOwnMappings)
{
    // Names the raw input that drives the d-pad on a model. None means the test drives no d-pad
    // input and expects none pressed.
    enum DpadSource { Buttons,
                      Hat,
                      RxAxis,
                      None };
    struct Case {
        uint16_t vendor, product;
        int buttons;
        // The expected QV_DEVICE_MODEL flag. It does not mark every special mapping: 0x047D/0x4003
        // reads its d-pad from an axis, yet has the flag clear like the generic pads.
        bool modelFlag;
        int buttonA, buttonStart;
        DpadSource dpad;
    };
    const Case cases[] = {
        {0x045E, 0x028E, 16, true, 0, 7, Buttons},
        {0x045E, 0x02A1, 16, true, 0, 7, Hat},
        {0x045E, 0x0719, 16, true, 0, 7, Buttons},
        {0x0738, 0x4516, 16, true, 0, 6, None},
        {0x047D, 0x4003, 16, false, 0, 9, RxAxis},
        {0x0925, 0x8866, 16, true, 2, 8, Hat},
        {0x0B43, 0x0001, 16, true, 2, 9, Buttons},
        {0x1234, 0x5678, 16, false, 0, 9, Buttons}, // generic, more than 14 buttons
        {0x1234, 0x5679, 12, false, 0, 9, Hat},     // generic, a hat and few buttons
    };
    for (const Case& c : cases) {
        SDL_JoystickID id = Attach(false, c.vendor, c.product, c.buttons);
        qv_Pad_Rescan();
        qvInputDevice* pad = Record(id);
        ASSERT_NE(pad, nullptr) << std::hex << c.product;
        EXPECT_EQ(pad->type, QV_DEVICE_JOYSTICK);
        SDL_Joystick* j = SDL_JoystickFromInstanceID(id);
        SDL_JoystickSetVirtualButton(j, c.buttonA, 1);
        SDL_JoystickSetVirtualButton(j, c.buttonStart, 1);
        SDL_JoystickSetVirtualAxis(j, 0, 32767);  // X right
        SDL_JoystickSetVirtualAxis(j, 1, -32767); // raw Y up
        // Only the source named by the case is driven, so a mapping that reads the wrong one
        // leaves d-pad up unpressed and fails below.
        if (c.dpad == Buttons) SDL_JoystickSetVirtualButton(j, 12, 1);
        if (c.dpad == Hat) SDL_JoystickSetVirtualHat(j, 0, SDL_HAT_UP);
        if (c.dpad == RxAxis) SDL_JoystickSetVirtualAxis(j, 3, -20000);
        Frame(clock, 16);
        const char* what = pad->productName;
        EXPECT_EQ(bool(pad->flags & QV_DEVICE_MODEL), c.modelFlag) << what << std::hex << c.product;
        EXPECT_TRUE(pad->current.Test(QV_PAD_A)) << std::hex << c.product;
        EXPECT_TRUE(pad->current.Test(QV_PAD_START)) << std::hex << c.product;
        EXPECT_FLOAT_EQ(pad->value[QV_PAD_LSTICK_X], 1.0f) << std::hex << c.product;
        EXPECT_FLOAT_EQ(pad->value[QV_PAD_LSTICK_Y], 1.0f) << std::hex << c.product;
        EXPECT_TRUE(pad->current.Test(QV_PAD_LSTICK_RIGHT)) << std::hex << c.product;
        EXPECT_EQ(pad->current.Test(QV_PAD_DPAD_UP), c.dpad != None) << std::hex << c.product;
        EXPECT_EQ(pad->current.Test(QV_PAD_DPAD_Y), c.dpad != None) << std::hex << c.product;
        // Unplugging here leaves each case alone with its own pad. It also checks that a raw
        // joystick's record goes away, where a game controller's would be kept.
        Detach(id);
        qv_Pad_Rescan();
        EXPECT_EQ(Record(id), nullptr);
    }
}

TEST_F(PadTest, HatSectorsOfTheFirstModelPressDiagonals)
{
    struct Case {
        uint8_t hat;
        bool up, right, down, left;
    };
    // A diagonal must press two directions at once. The centred case comes last, so it also proves
    // that the directions held by the case before it are released.
    const Case cases[] = {{SDL_HAT_UP, true, false, false, false},
                          {SDL_HAT_RIGHTUP, true, true, false, false},
                          {SDL_HAT_LEFTDOWN, false, false, true, true},
                          {SDL_HAT_CENTERED, false, false, false, false}};
    SDL_JoystickID id = Attach(false, 0x045E, 0x02A1);
    qv_Pad_Rescan();
    qvInputDevice* pad = Record(id);
    ASSERT_NE(pad, nullptr);
    for (const Case& c : cases) {
        SDL_JoystickSetVirtualHat(SDL_JoystickFromInstanceID(id), 0, c.hat);
        Frame(clock, 16);
        EXPECT_EQ(pad->current.Test(QV_PAD_DPAD_UP), c.up) << int(c.hat);
        EXPECT_EQ(pad->current.Test(QV_PAD_DPAD_RIGHT), c.right) << int(c.hat);
        EXPECT_EQ(pad->current.Test(QV_PAD_DPAD_DOWN), c.down) << int(c.hat);
        EXPECT_EQ(pad->current.Test(QV_PAD_DPAD_LEFT), c.left) << int(c.hat);
    }
    // Hat angles are hundredths of a degree clockwise from up, so up-left is 315 degrees, or
    // 31500. A centred hat has no angle and gives all bits set.
    EXPECT_EQ(qv_Pad_HatCentidegrees(SDL_HAT_LEFTUP), 31500u);
    EXPECT_EQ(qv_Pad_HatCentidegrees(SDL_HAT_CENTERED), 0xFFFFFFFFu);
}

TEST_F(PadTest, ATriggerAbove30PressesL2)
{
    SDL_JoystickID id = Attach(true, 0x1111, 0x2222);
    qv_Pad_Enumerate();
    qvInputDevice* pad = Record(id);
    ASSERT_NE(pad, nullptr);
    SDL_Joystick* j = SDL_JoystickFromInstanceID(id);
    SDL_GameController* gc = SDL_GameControllerFromInstanceID(id);
    // Finds the raw axis value at which SDL's trigger reads the given classic value.
    auto rawFor = [&](int classic) {
        // SDL reports a trigger as 0 to 32767, and the shift by 7 brings that to 0 to 255. One
        // classic step spans about 256 raw values, so steps of 8 cannot jump over one.
        for (int raw = -32768; raw <= 32767; raw += 8) {
            SDL_JoystickSetVirtualAxis(j, SDL_CONTROLLER_AXIS_TRIGGERLEFT, Sint16(raw));
            // A virtual axis value reaches SDL's readers only at the next joystick update.
            SDL_JoystickUpdate();
            if ((SDL_GameControllerGetAxis(gc, SDL_CONTROLLER_AXIS_TRIGGERLEFT) >> 7) == classic) return raw;
        }
        // Lies outside the 16-bit axis range, so it cannot be mistaken for a value that was found.
        return -99999;
    };
    struct Case {
        int trigger;
        bool pressed;
    };
    // 30 and 31 sit on either side of the threshold, and 255 is the top of the range.
    for (const Case& c : {Case{30, false}, Case{31, true}, Case{255, true}}) {
        int raw = rawFor(c.trigger);
        ASSERT_NE(raw, -99999) << c.trigger;
        SDL_JoystickSetVirtualAxis(j, SDL_CONTROLLER_AXIS_TRIGGERLEFT, Sint16(raw));
        Frame(clock, 16);
        EXPECT_EQ(pad->lastState.leftTrigger, c.trigger);
        EXPECT_EQ(pad->current.Test(QV_PAD_L2), c.pressed) << c.trigger;
        EXPECT_FLOAT_EQ(pad->value[QV_PAD_L2], c.pressed ? c.trigger / 255.0f : 0.0f) << c.trigger;
        // The 8-bit value is spread over 15 bits: 31 gives 31 + 3968 = 3999, and 255 gives 32767,
        // the largest int16_t. At or below the threshold the control reads 0, not a small value.
        EXPECT_EQ(pad->value16[QV_PAD_L2], c.pressed ? int16_t(c.trigger | c.trigger << 7) : 0);
    }
}

TEST_F(PadTest, VibrationFadesAlongItsEnvelope)
{
    SDL_JoystickID id = Attach(true, 0x045E, 0x028E);
    qv_Pad_Enumerate();
    qvInputDevice* pad = Record(id);
    ASSERT_NE(pad, nullptr);
    int index = pad->index;
    int32_t start = qv_Time_Milliseconds();
    qv_Pad_SetVibrationA(index, true, start, 0.8f, 2.0f);
    // The time is passed in, so the envelope is tested without waiting. Halfway through a 2 second
    // fade from 0.8, 0.4 is left; at 1500 ms a quarter is left, 0.2.
    qv_Pad_UpdateVibration(start + 1000);
    EXPECT_NEAR(s_rumble.high, 0.4 * 65535, 2); // motor A: the high-frequency motor
    EXPECT_EQ(s_rumble.low, 0);
    qv_Pad_SetVibrationB(index, false, start, 0.5f, 2.0f);
    qv_Pad_UpdateVibration(start + 1500);
    EXPECT_NEAR(s_rumble.high, 0.2 * 65535, 2);
    EXPECT_NEAR(s_rumble.low, 0.5 * 65535, 2); // without fade: the full strength
    // Just past 2 seconds both motors must be off, including B, which did not fade on the way.
    qv_Pad_UpdateVibration(start + 2001);
    EXPECT_EQ(s_rumble.high, 0);
    EXPECT_EQ(s_rumble.low, 0);
    // A duration of 0 (or less) ends at once instead of dividing by it.
    for (float duration : {0.0f, -1.0f, std::nanf("")}) {
        // NaN is among the durations because it compares false with everything, so a plain
        // "duration <= 0" check would let it through.
        qv_Pad_SetVibrationA(index, true, start, 1.0f, duration);
        qv_Pad_UpdateVibration(start + 10);
        EXPECT_EQ(s_rumble.high, 0) << duration;
        float left, right;
        qv_Pad_LastVibration(index, left, right);
        EXPECT_EQ(right, 0.0f);
    }
    // Here the start time is in seconds, while the calls above take milliseconds.
    qv_Pad_StartVibration(index, 1.0f, 1.0f, float(start) / 1000.0f);
    qv_Pad_UpdateVibration(start + 100);
    EXPECT_NEAR(s_rumble.high, 0.5 * 65535, 2);
    EXPECT_NEAR(s_rumble.low, 0.5 * 65535, 2);
    qv_Pad_StopAllVibration();
    // No UpdateVibration comes between, so stopping must reach the motors by itself.
    EXPECT_EQ(s_rumble.high, 0);
    qv_Pad_SetVibrationA(99, true, start, 1.0f, 1.0f); // out of range: ignored
}

TEST_F(PadTest, UnpluggingTheMiddlePadLeavesNoGapAndPointersFollow)
{
    SDL_JoystickID ids[3] = {Attach(false, 0x1234, 1), Attach(false, 0x1234, 2), Attach(false, 0x1234, 3)};
    qv_Pad_Rescan();
    qvTouchControlSet touch;
    ASSERT_NE(touch.CreateDevice(), nullptr);
    qvInputDevice* t = qv_Input_Devices();
    ASSERT_EQ(qv_Input_DeviceCount(), 6); // keyboard, mouse, three pads, touch
    qv_Input_CurrentTouch() = &t[5];
    // Plugging in set the changed flag; clearing it makes the later check speak for the unplug
    // alone.
    qv_Control_ClearChanged();
    Detach(ids[1]);
    // Only raises the request; the table is rebuilt inside qv_Input_Update.
    qv_Pad_FlagDeviceChange();
    qv_Input_Update();
    EXPECT_EQ(qv_Input_DeviceCount(), 5);
    EXPECT_TRUE(qv_Control_HasChanged());
    EXPECT_EQ(t[2].instanceId, ids[0]);
    EXPECT_EQ(t[3].instanceId, ids[2]);
    EXPECT_EQ(t[3].index, 3);
    // Product 3 in the high half shows that the third pad's whole record moved from slot 4 to slot
    // 3, with its index field corrected to match.
    EXPECT_EQ(t[3].productId, 0x00031234u);
    EXPECT_EQ(t[4].type, QV_DEVICE_TOUCH);
    // The touch device moved from slot 5 to 4, so both the control set's own pointer and the
    // current-touch pointer must be moved with it.
    EXPECT_EQ(touch.Device(), &t[4]);
    EXPECT_EQ(qv_Input_CurrentTouch(), &t[4]);
    EXPECT_EQ(t[5].type, QV_DEVICE_NONE);
    // The vacated slot must not keep a copy of a joystick handle that now belongs to another
    // record.
    EXPECT_EQ(t[5].joystick, nullptr);
    // The moved pad still reads its own joystick.
    SDL_JoystickSetVirtualButton(SDL_JoystickFromInstanceID(ids[2]), 0, 1);
    Frame(clock, 16);
    EXPECT_TRUE(t[3].current.Test(QV_PAD_A));
    EXPECT_EQ(qv_Control_GetPlayerDevice(3, 1), 3);
    EXPECT_EQ(qv_Control_GetPlayerDevice(4, 1), 4); // the touch device acts as a pad too
}

TEST_F(PadTest, AGameControllerComesBackToItsRecord)
{
    SDL_JoystickID first = Attach(true, 0x045E, 0x028E);
    SDL_JoystickID second = Attach(true, 0x045E, 0x028E);
    qv_Pad_Enumerate();
    qvInputDevice* a = Record(first);
    qvInputDevice* b = Record(second);
    ASSERT_TRUE(a && b);
    EXPECT_EQ(b->userIndex, 1);
    // Remembered as a number because Record cannot find the pad by its old id once it is gone.
    int slot = b->index;
    Detach(second);
    qv_Pad_Rescan();
    EXPECT_EQ(qv_Input_Devices()[slot].type, QV_DEVICE_CONTROLLER);
    // A controller keeps its slot and type while unplugged and loses only the present flag, so the
    // user index is still there when one returns.
    EXPECT_FALSE(qv_Input_Devices()[slot].flags & QV_DEVICE_PRESENT);
    Frame(clock, 16); // an absent controller polls as absent
    SDL_JoystickID again = Attach(true, 0x045E, 0x028E);
    qv_Pad_Rescan();
    // SDL gives the replugged pad a new instance id, so this shows the free controller record
    // being reused rather than a new one added.
    EXPECT_EQ(Record(again), &qv_Input_Devices()[slot]);
    EXPECT_EQ(qv_Input_Devices()[slot].userIndex, 1);
    EXPECT_TRUE(qv_Input_Devices()[slot].flags & QV_DEVICE_PRESENT);
    // Only four game controllers are served.
    for (int i = 0; i < 3; ++i) Attach(true, 0x045E, 0x028E);
    qv_Pad_Rescan();
    // Two were plugged in already, so three more make five; the fifth must get no record.
    EXPECT_EQ(CountOfType(QV_DEVICE_CONTROLLER), 4);
}

} // namespace
