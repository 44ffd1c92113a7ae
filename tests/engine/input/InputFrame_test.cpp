// The input frame on a scripted clock: edges, auto-repeat, ramps, sticks and dead zones, the
// console's idle reading, clearing, and the table's compaction.
#include "InputTestSupport.h"

#include "engine/input/InputDevice.h"
#include "engine/input/Mouse.h"
#include "engine/system/Console.h"
#include "engine/system/Engine.h"

#include <gtest/gtest.h>

namespace {

using inputtest::Frame;
using inputtest::StepClock;

// A pad-shaped record outside the table, driven by hand.
struct Record {
    // Held by value and filled in by the constructor, so a test case that makes a new Record sees
    // nothing left by the case before it.
    qvInputDevice d;
    Record() { qv_Input_SetDefaults(d, 0); }
};

// These tests work at two levels: RunHeld and the direct calls drive a private Record, while Frame
// runs the whole input update over the devices the fixture started.
class InputFrameTest : public inputtest::InputFixture {
protected:
    // One frame of a record whose control 24 is held when hold(frame) says so.
    void RunHeld(Record& r, int control, bool held, int64_t ms)
    {
        // The clock moves first, because qv_Input_FrameSeconds, read twice below, has to give the
        // length of this step.
        StepClock(clock, ms);
        r.d.current.Assign(control, held);
        qv_Input_UpdateRepeat(r.d, qv_Input_FrameSeconds());
        qv_Input_RampButton(r.d, control, qv_Input_FrameSeconds());
        qv_Input_DetectEdges(r.d);
    }
};

// The first call also steps the clock by 50 ms but counts as t = 0, since times are measured from
// the frame that first sees the button down.
TEST_F(InputFrameTest, PressedOnTheFirstFrameRepeatsAtTheDelayThenEachInterval)
{
    Record r;
    std::vector<int> pressed, repeated;
    for (int frame = 0; frame <= 8; ++frame) { // 50 ms frames from t = 0 to 0.4 s
        RunHeld(r, QV_PAD_A, true, 50);
        if (r.d.pressed.Test(QV_PAD_A)) pressed.push_back(frame * 50);
        if (r.d.repeat.Test(QV_PAD_A)) repeated.push_back(frame * 50);
    }
    EXPECT_EQ(pressed, (std::vector<int>{0}));
    // The press itself reports a repeat, the next comes after the 200 ms delay and the rest 100 ms
    // apart, so frames 0, 4, 6 and 8 report one.
    EXPECT_EQ(repeated, (std::vector<int>{0, 200, 300, 400}));
    RunHeld(r, QV_PAD_A, false, 50);
    EXPECT_FALSE(r.d.repeat.Test(QV_PAD_A));
    // Release puts the timer back to the sentinel, so no part of the old delay carries over into
    // the next press.
    EXPECT_EQ(r.d.repeatTimer[QV_PAD_A], QV_REPEAT_SENTINEL);
    RunHeld(r, QV_PAD_A, true, 50);
    EXPECT_TRUE(r.d.pressed.Test(QV_PAD_A)); // a new press
}

// A held button climbs by 2 per second: 100 ms adds 0.2, so frame 3 reads 0.6 and frame 5 reaches
// 1.0.
TEST_F(InputFrameTest, RampsReachFullValueAfterHalfASecondAndFallBack)
{
    Record r;
    for (int frame = 1; frame <= 5; ++frame) {
        RunHeld(r, QV_PAD_L1, true, 100);
        EXPECT_FLOAT_EQ(r.d.value[QV_PAD_L1], std::min(1.0f, 0.2f * frame)) << frame;
    }
    // The integer copies follow the float at their own full scales, 127 and 32767.
    EXPECT_EQ(r.d.value8[QV_PAD_L1], 127);
    EXPECT_EQ(r.d.value16[QV_PAD_L1], 32767);
    // Another 0.2 would make 1.2; the value stops at 1.
    RunHeld(r, QV_PAD_L1, true, 100);
    EXPECT_FLOAT_EQ(r.d.value[QV_PAD_L1], 1.0f);
    // The fall has the same rate as the climb: 250 ms takes off 0.5.
    RunHeld(r, QV_PAD_L1, false, 250);
    EXPECT_FLOAT_EQ(r.d.value[QV_PAD_L1], 0.5f);
    // 500 ms would take 1.0 from the remaining 0.5; the value stops at 0 and does not go negative.
    RunHeld(r, QV_PAD_L1, false, 500);
    EXPECT_FLOAT_EQ(r.d.value[QV_PAD_L1], 0.0f);
    // A control with a real analog source is never ramped.
    r.d.analog.Set(QV_PAD_L1);
    // Without the analog flag 100 ms would ramp this button to 0.2.
    RunHeld(r, QV_PAD_L1, true, 100);
    EXPECT_FLOAT_EQ(r.d.value[QV_PAD_L1], 0.0f);
}

TEST_F(InputFrameTest, RampedAxisFollowsTheHeldDirection)
{
    Record r;
    float dt = 0.1f;
    r.d.current.Set(QV_PAD_DPAD_LEFT);
    // The positive direction is passed before the negative one, so holding left drives the axis
    // below 0.
    qv_Input_RampAxis(r.d, QV_PAD_DPAD_X, QV_PAD_DPAD_RIGHT, QV_PAD_DPAD_LEFT, dt);
    EXPECT_FLOAT_EQ(r.d.value[QV_PAD_DPAD_X], -0.2f);
    // -0.2 * 127 is -25.4, stored as -25.
    EXPECT_EQ(r.d.value8[QV_PAD_DPAD_X], -25);
    r.d.current.Reset();
    r.d.current.Set(QV_PAD_DPAD_RIGHT);
    qv_Input_RampAxis(r.d, QV_PAD_DPAD_X, QV_PAD_DPAD_RIGHT, QV_PAD_DPAD_LEFT, dt);
    // A change of direction takes effect within one step: the axis goes from -0.2 straight to 0.2,
    // where adding 0.2 to the old axis value would give 0.
    EXPECT_FLOAT_EQ(r.d.value[QV_PAD_DPAD_X], 0.2f);
    EXPECT_FLOAT_EQ(r.d.value[QV_PAD_DPAD_LEFT], 0.0f);
    r.d.current.Reset();
    // With neither direction held one step is enough to drain 0.2; the other two show that the
    // axis stays at 0 and does not overshoot.
    for (int i = 0; i < 3; ++i) qv_Input_RampAxis(r.d, QV_PAD_DPAD_X, QV_PAD_DPAD_RIGHT, QV_PAD_DPAD_LEFT, dt);
    EXPECT_FLOAT_EQ(r.d.value[QV_PAD_DPAD_X], 0.0f);
}

TEST_F(InputFrameTest, DeadZone)
{
    struct Case {
        float v, dz, expected;
    };
    // What lies beyond the dead zone is stretched back over the full range with its sign kept:
    // (0.3 - 0.2) / (1 - 0.2) = 0.125. A value exactly on the edge gives 0, and so does NaN.
    const Case cases[] = {
        {0.3f, 0.2f, 0.125f},
        {-0.3f, 0.2f, -0.125f},
        {0.2f, 0.2f, 0.0f},
        {0.1f, 0.2f, 0.0f},
        {1.0f, 0.2f, 1.0f},
        {0.5f, 0.0f, 0.5f},
        {0.9f, 1.0f, 0.0f}, // a dead zone of 1 or more covers everything instead of dividing by 0
        {0.9f, 1.5f, 0.0f},
        {std::nanf(""), 0.2f, 0.0f},
    };
    for (const Case& c : cases) EXPECT_FLOAT_EQ(qv_Input_ApplyDeadZone(c.v, c.dz), c.expected) << c.v << " " << c.dz;
}

TEST_F(InputFrameTest, SticksReadWithDeadZonesCrossAxisAndHalfDeflection)
{
    struct Case {
        const char* what;
        int32_t x, y;
        float cross;
        int32_t centreX;
        bool subtract;
        float ax, ay;
        bool right, up;
    };
    // Raw values are scaled by 32767 before the dead zone of 0.2 applies: 9830 is about 0.3 and
    // gives 0.125, 13107 is 0.4 and gives 0.25. With a centre offset the centre comes off first,
    // so 19660 - 9830 gives 0.125 again.
    const Case cases[] = {
        {"30 % right", 9830, 0, 0.0f, 0, false, 0.125f, 0.0f, false, false},
        {"inside the dead zone", 6553, -6553, 0.0f, 0, false, 0.0f, 0.0f, false, false},
        {"full up", 0, 32767, 0.0f, 0, false, 0.0f, 1.0f, false, true},
        {"clamped below -32767", -32768, 0, 0.0f, 0, false, -1.0f, 0.0f, false, false},
        // The stick leans up: the cross-axis dead zone swallows the small sideways part.
        {"cross-axis", 13107, 32767, 0.6f, 0, false, 0.0f, 1.0f, false, true},
        {"without cross-axis", 13107, 32767, 0.0f, 0, false, 0.25f, 1.0f, false, true},
        {"centre offset", 19660, 0, 0.0f, 9830, true, 0.125f, 0.0f, false, false},
        // 64/127 of full deflection presses the direction; 63/127 does not.
        {"just past half", 0, 0, 0.0f, 0, false, 0.0f, 0.0f, false, false},
    };
    for (const Case& c : cases) {
        Record r;
        // Only the x axis gets a cross-axis factor and a centre from the table; y is passed 0, 0
        // and false for them.
        qv_Input_ReadStick(c.x, c.y, r.d, QV_PAD_LSTICK_X, QV_PAD_LSTICK_Y, 0.2f, 0.2f, c.cross, 0.0f, c.centreX, 0, c.subtract, false);
        // The comparison is loose because a whole raw number only comes close to a fraction: 9830
        // / 32767 is 0.299997.
        EXPECT_NEAR(r.d.value[QV_PAD_LSTICK_X], c.ax, 1e-4) << c.what;
        EXPECT_NEAR(r.d.value[QV_PAD_LSTICK_Y], c.ay, 1e-4) << c.what;
        // qv_Input_SplitAxis takes the negative direction before the positive one, the reverse of
        // qv_Input_RampAxis; swapping them would press the opposite direction.
        qv_Input_SplitAxis(r.d, QV_PAD_LSTICK_X, QV_PAD_LSTICK_LEFT, QV_PAD_LSTICK_RIGHT);
        qv_Input_SplitAxis(r.d, QV_PAD_LSTICK_Y, QV_PAD_LSTICK_DOWN, QV_PAD_LSTICK_UP);
        EXPECT_EQ(r.d.current.Test(QV_PAD_LSTICK_RIGHT), c.right) << c.what;
        EXPECT_EQ(r.d.current.Test(QV_PAD_LSTICK_UP), c.up) << c.what;
        // The axis control itself also counts as held once one of its directions is.
        EXPECT_EQ(r.d.current.Test(QV_PAD_LSTICK_Y), c.up) << c.what;
    }
    // The threshold is tried from both sides: 64/127 is about 0.504 and presses the direction,
    // 63.5/127 is 0.5 and does not.
    for (float v : {64.0f / 127.0f, 63.5f / 127.0f}) {
        Record r;
        qv_Input_SetValue(r.d, QV_PAD_LSTICK_X, -v);
        qv_Input_SplitAxis(r.d, QV_PAD_LSTICK_X, QV_PAD_LSTICK_LEFT, QV_PAD_LSTICK_RIGHT);
        EXPECT_EQ(r.d.current.Test(QV_PAD_LSTICK_LEFT), v >= 64.0f / 127.0f) << v;
        // The direction gets the size of the deflection without its sign, even when that is too
        // small to press it.
        EXPECT_FLOAT_EQ(r.d.value[QV_PAD_LSTICK_LEFT], v);
        EXPECT_FLOAT_EQ(r.d.value[QV_PAD_LSTICK_RIGHT], 0.0f);
    }
}

TEST_F(InputFrameTest, HalfAxisTriggerStartsAbove100)
{
    struct Case {
        int32_t raw;
        bool pressed;
        float value;
    };
    // The threshold only decides whether the trigger counts. The value is not stretched to start
    // from it, so 101 reads 101 / 32767, about 0.003, and not 0. Negative readings give 0.
    const Case cases[] = {{100, false, 0.0f}, {101, true, 101.0f / 32767.0f}, {32767, true, 1.0f}, {-5000, false, 0.0f}};
    for (const Case& c : cases) {
        Record r;
        qv_Input_SetHalfAxis(QV_PAD_L2, r.d, c.raw);
        EXPECT_EQ(r.d.current.Test(QV_PAD_L2), c.pressed) << c.raw;
        EXPECT_FLOAT_EQ(r.d.value[QV_PAD_L2], c.value) << c.raw;
        // The expected number goes through the same float product and truncation, so rounding
        // cannot make the two sides differ by one.
        EXPECT_EQ(r.d.value16[QV_PAD_L2], int16_t(c.value * 32767.0f)) << c.raw;
    }
}

TEST_F(InputFrameTest, ConsoleOpenLeavesPadsAndMouseIdleButNotTheKeyboard)
{
    qvInputDevice& mouse = *qv_Input_CurrentMouse();
    // Both presses are delivered before the frame, so the update that runs with the console open
    // has to deal with them.
    qv_Mouse_OnButtonMessage(0, true);
    qv_Window_HandleEvent(KeyEvent(SDL_SCANCODE_SPACE, true));
    qvConsoleInputOpen = true;
    Frame(clock, 16);
    // The flag is global and would otherwise stay set for the tests that follow.
    qvConsoleInputOpen = false;
    EXPECT_FALSE(mouse.current.Test(QV_MOUSE_BUTTON_LEFT));
    EXPECT_FALSE(mouse.pressed.Test(QV_MOUSE_BUTTON_LEFT));
    qvInputDevice& kb = *qv_Input_CurrentKeyboard();
    EXPECT_TRUE(kb.keyTable[QV_KEY_SPACE].flags & QV_KEY_DOWN);
    EXPECT_TRUE(kb.current.Test(25)); // space is the keyboard's button B by default
}

TEST_F(InputFrameTest, ClearAllZeroesEverythingAndAHeldControlIsNotPressedAgain)
{
    qvInputDevice& kb = *qv_Input_CurrentKeyboard();
    qv_Window_HandleEvent(KeyEvent(SDL_SCANCODE_RETURN, true));
    Frame(clock, 16);
    ASSERT_TRUE(kb.pressed.Test(QV_PAD_A)); // return is the keyboard's button A
    Frame(clock, 100);
    // The value must be above 0 here, or the zero expected after clearing would prove nothing.
    ASSERT_GT(kb.value[QV_PAD_A], 0.0f);
    qv_Input_ClearAll();
    EXPECT_FALSE(kb.keyTable[QV_KEY_RETURN].flags & QV_KEY_DOWN);
    EXPECT_FLOAT_EQ(kb.value[QV_PAD_A], 0.0f);
    EXPECT_FALSE(kb.current.Test(QV_PAD_A));
    EXPECT_EQ(qv_Keyboard_QueuedCount(), 0);
    // The key is still physically held: SDL sends no second key-down, and the latch stays.
    kb.keyTable[QV_KEY_RETURN].flags |= QV_KEY_DOWN;
    Frame(clock, 16);
    EXPECT_TRUE(kb.current.Test(QV_PAD_A));
    // Held but not newly pressed: the edge state outlives qv_Input_ClearAll, so clearing in the
    // middle of a hold does not fire the button's action twice.
    EXPECT_FALSE(kb.pressed.Test(QV_PAD_A));
}

TEST_F(InputFrameTest, SeenFlagsAndTheActiveDeviceMask)
{
    Frame(clock, 16);
    // The keyboard and mouse are already in the table, but a device enters the mask only after it
    // has given input.
    EXPECT_EQ(qv_Input_GetActiveDeviceMask(), 0);
    qv_Window_HandleEvent(KeyEvent(SDL_SCANCODE_A, true));
    Frame(clock, 16);
    int keyboard = qv_Input_CurrentKeyboard()->index;
    // The bit number is the device's index in the table.
    EXPECT_EQ(qv_Input_GetActiveDeviceMask(), 1u << keyboard);
    EXPECT_TRUE(qv_Input_HasDeviceOfType(QV_DEVICE_KEYBOARD));
    // The mouse record exists but has not been used, so the query by type does not count it.
    EXPECT_FALSE(qv_Input_HasDeviceOfType(QV_DEVICE_MOUSE));
}

TEST_F(InputFrameTest, FrameRateOverTenFrames)
{
    for (int i = 0; i < 10; ++i) Frame(clock, 5);
    for (int i = 0; i < 10; ++i) Frame(clock, 20);
    // Only the last ten frames count: 1000 / 20 = 50. Averaging all twenty would give 20 frames in
    // 250 ms, or 80.
    EXPECT_NEAR(qv_Input_FrameRate(), 50.0f, 0.5f);
}

// ---- compaction ------------------------------------------------------------------------------------

class CompactTest : public inputtest::InputFixture {
protected:
    void Fill(const std::vector<int>& types)
    {
        qvInputDevice* t = qv_Input_Devices();
        for (int i = 0; i < QV_INPUT_MAX_DEVICES; ++i) {
            // Release comes before the overwrite, because the assignment below would lose any
            // handle the record still holds.
            qv_Input_ReleaseDevice(t[i]);
            t[i] = qvInputDevice{};
            qv_Input_SetDefaults(t[i], i);
        }
        for (size_t i = 0; i < types.size(); ++i) {
            t[i].type = types[i];
            t[i].productId = uint32_t(100 + i); // tells the records apart
        }
        qv_Input_DeviceCount() = int(types.size());
        // Input start-up pointed these at records that have just been replaced; a test that needs
        // them sets them after Fill.
        qv_Input_CurrentKeyboard() = nullptr;
        qv_Input_CurrentMouse() = nullptr;
    }
};

TEST_F(CompactTest, MovesRecordsDownOverEmptyOnes)
{
    struct Case {
        const char* what;
        std::vector<int> types;
        std::vector<uint32_t> after; // product ids left, in order
    };
    // Type 0 marks an empty slot. In the adjacent-gaps case the records in slots 0, 3 and 4 end up
    // in slots 0, 1 and 2 with their order kept.
    const Case cases[] = {
        {"empty table", {}, {}},
        {"no gaps", {2, 3, 4}, {100, 101, 102}},
        {"last one empty", {2, 3, 0}, {100, 101}},
        {"adjacent gaps", {2, 0, 0, 4, 7}, {100, 103, 104}},
        {"all empty", {0, 0, 0}, {}},
        {"full table", std::vector<int>(16, 4), {100, 101, 102, 103, 104, 105, 106, 107, 108, 109, 110, 111, 112, 113, 114, 115}},
    };
    for (const Case& c : cases) {
        Fill(c.types);
        qv_InputDevices_Compact();
        ASSERT_EQ(qv_Input_DeviceCount(), int(c.after.size())) << c.what;
        qvInputDevice* t = qv_Input_Devices();
        for (size_t i = 0; i < c.after.size(); ++i) {
            EXPECT_EQ(t[i].productId, c.after[i]) << c.what;
            // A moved record must also take the number of its new slot, since the active device
            // mask is built from it.
            EXPECT_EQ(t[i].index, int(i)) << c.what;
        }
        // The slots left behind are empty records, not stale copies of moved handles.
        for (int i = int(c.after.size()); i < QV_INPUT_MAX_DEVICES; ++i) {
            EXPECT_EQ(t[i].type, QV_DEVICE_NONE) << c.what;
            EXPECT_EQ(t[i].productId, 0u) << c.what;
            EXPECT_EQ(t[i].joystick, nullptr) << c.what;
        }
    }
}

TEST_F(CompactTest, CurrentPointersFollowTheirRecords)
{
    // Two empty slots lie before the mouse, so it moves from slot 4 to slot 2 and its pointer must
    // move with it; the keyboard in slot 0 stays put.
    Fill({2, 4, 0, 0, 3});
    qvInputDevice* t = qv_Input_Devices();
    qv_Input_CurrentKeyboard() = &t[0];
    qv_Input_CurrentMouse() = &t[4];
    qvInputDevice outside;
    qv_InputDevices_Compact();
    EXPECT_EQ(qv_Input_DeviceCount(), 3);
    EXPECT_EQ(qv_Input_CurrentMouse(), &t[2]);
    EXPECT_EQ(t[2].index, 2);
    EXPECT_EQ(t[2].type, QV_DEVICE_MOUSE);
    EXPECT_EQ(qv_Input_CurrentKeyboard(), &t[0]);
    // A record outside the table is never touched.
    Fill({0, 3});
    // Set after Fill, which resets the pointer. The compaction below still moves a record, from
    // slot 1 to slot 0.
    qv_Input_CurrentMouse() = &outside;
    qv_InputDevices_Compact();
    EXPECT_EQ(qv_Input_CurrentMouse(), &outside);
    // The local record ends with this test body, but the fixture's TearDown runs later and must
    // not find a pointer to it.
    qv_Input_CurrentMouse() = nullptr;
}

} // namespace

namespace {

// A plain TEST, because InputFixture starts input itself and would hide whether the engine's
// start-up does it.
TEST(InputEngineHooks, TheEngineStartsAndStopsInput)
{
    // The driver has to be chosen before qv_Startup can bring SDL up.
    inputtest::UseDummyVideo();
    ASSERT_TRUE(qv_Input_RegisterEngineHooks());
    ASSERT_TRUE(qv_Input_RegisterEngineHooks()); // once is enough
    qvStartupSettings settings;
    settings.noSound = true;
    settings.jobWorkers = 1;
    ASSERT_EQ(qv_Startup(settings), 0);
    EXPECT_NE(qv_Input_CurrentKeyboard(), nullptr);
    EXPECT_NE(qv_Input_CurrentMouse(), nullptr);
    // The keyboard and the mouse.
    EXPECT_EQ(qv_Input_DeviceCount(), 2);
    qv_Shutdown();
    EXPECT_EQ(qv_Input_CurrentKeyboard(), nullptr);
    EXPECT_EQ(qv_Input_DeviceCount(), 0);
}

} // namespace
