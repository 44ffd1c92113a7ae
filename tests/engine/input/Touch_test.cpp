// On-screen touch controls fed by SDL finger events: sticks, sliders, buttons, the dial, the
// contact limit and the mouse standing in for a finger.
#include "InputTestSupport.h"

#include "engine/input/Touch.h"

#include <gtest/gtest.h>

#include <memory>

namespace {

using inputtest::Frame;

class TouchTest : public inputtest::InputFixture {
protected:
    qvTouchControlSet set;
    qvInputDevice* device = nullptr;

    void SetUp() override
    {
        InputFixture::SetUp();
        ASSERT_EQ(qv_Window_Create(400, 300, 0), 0); // finger positions are fractions of its size
        device = set.CreateDevice();
        ASSERT_NE(device, nullptr);
    }
    void TearDown() override
    {
        qv_WindowState().touchPoints.clear();
        InputFixture::TearDown();
    }
    static void Finger(Uint32 type, SDL_FingerID id, float x, float y)
    {
        SDL_Event e{};
        e.type = type;
        e.tfinger.fingerId = id;
        e.tfinger.x = x / 400.0f;
        e.tfinger.y = y / 300.0f;
        qv_Window_HandleEvent(e);
    }
};

TEST_F(TouchTest, AStickGivesItsDeflectionAndPressesItsDirections)
{
    set.Add(std::make_unique<qvTouchStick>(100.0f, 100.0f, 50.0f, QV_PAD_LSTICK_X, QV_PAD_LSTICK_Y));
    struct Case {
        const char* what;
        float x, y;
        float ax, ay;
        bool right, up;
    };
    const Case cases[] = {
        {"centre", 100, 100, 0.0f, 0.0f, false, false},
        {"one radius right", 150, 100, 1.0f, 0.0f, true, false},
        {"two radii up: clamped", 100, 0, 0.0f, 1.0f, false, true},
        {"a quarter left", 87.5f, 100, -0.25f, 0.0f, false, false},
    };
    Finger(SDL_FINGERDOWN, 1, 100, 100);
    for (const Case& c : cases) {
        Finger(SDL_FINGERMOTION, 1, c.x, c.y);
        Frame(clock, 16);
        EXPECT_FLOAT_EQ(device->value[QV_PAD_LSTICK_X], c.ax) << c.what;
        EXPECT_FLOAT_EQ(device->value[QV_PAD_LSTICK_Y], c.ay) << c.what;
        EXPECT_EQ(device->current.Test(QV_PAD_LSTICK_RIGHT), c.right) << c.what;
        EXPECT_EQ(device->current.Test(QV_PAD_LSTICK_UP), c.up) << c.what;
        EXPECT_TRUE(device->analog.Test(QV_PAD_LSTICK_X));
    }
    Finger(SDL_FINGERUP, 1, 0, 0);
    Frame(clock, 16);
    EXPECT_FLOAT_EQ(device->value[QV_PAD_LSTICK_X], 0.0f);
    EXPECT_FALSE(set.Controls()[0]->Active());
}

TEST_F(TouchTest, AStickOfRadiusZeroReportsNothing)
{
    qvTouchStick stick(10.0f, 10.0f, 0.0f, QV_PAD_RSTICK_X, QV_PAD_RSTICK_Y);
    stick.TouchDown(10.0f, 10.0f);
    stick.TouchMove(30.0f, 40.0f);
    EXPECT_FLOAT_EQ(stick.Value(0), 0.0f);
    EXPECT_FLOAT_EQ(stick.Value(1), 0.0f);
}

TEST_F(TouchTest, SlidersClampAtBothEnds)
{
    qvTouchSlider slider(100.0f, 200.0f, 300.0f, 200.0f, -1.0f, 3.0f, QV_PAD_R2);
    struct Case {
        float x, y, value;
    };
    const Case cases[] = {{100, 200, -1.0f}, {300, 200, 3.0f}, {200, 250, 1.0f}, {50, 200, -1.0f}, {900, 190, 3.0f}, {150, 200, 0.0f}};
    for (const Case& c : cases) EXPECT_FLOAT_EQ(slider.ProjectOnSegment(c.x, c.y), c.value) << c.x;
    qvTouchSlider point(5.0f, 5.0f, 5.0f, 5.0f, 2.0f, 4.0f, QV_PAD_R2); // no length: its start
    EXPECT_FLOAT_EQ(point.ProjectOnSegment(100.0f, 100.0f), 2.0f);
    // Dragged past its end through the device, then let go with centring on.
    auto& added = static_cast<qvTouchSlider&>(set.Add(std::make_unique<qvTouchSlider>(100.0f, 200.0f, 300.0f, 200.0f, 0.0f, 1.0f, QV_PAD_R2)));
    added.SetCentring(true);
    Finger(SDL_FINGERDOWN, 7, 120, 200);
    Frame(clock, 16);
    EXPECT_NEAR(device->value[QV_PAD_R2], 0.1f, 1e-5);
    Finger(SDL_FINGERMOTION, 7, 390, 210);
    Frame(clock, 16);
    EXPECT_FLOAT_EQ(device->value[QV_PAD_R2], 1.0f);
    EXPECT_TRUE(device->current.Test(QV_PAD_R2));
    Finger(SDL_FINGERUP, 7, 390, 210);
    Frame(clock, 16);
    EXPECT_FLOAT_EQ(added.Current(), 0.5f);
}

TEST_F(TouchTest, DialAnglesStayWithin0And360)
{
    qvM34 node;
    qv_M34_SetIdentity(node);
    qvTouchDial dial(0.0f, 0.0f, 200.0f, 200.0f, 2.0f, &node, QV_PAD_RSTICK_X, QV_PAD_RSTICK_Y);
    ASSERT_EQ(dial.TouchDown(100.0f, 100.0f), QV_TOUCH_CONSUMED);
    EXPECT_EQ(dial.TouchMove(150.0f, 50.0f), QV_TOUCH_CONSUMED);
    EXPECT_FLOAT_EQ(dial.Value(0), 1.0f); // 2 x 0.5, clamped to 1
    EXPECT_FLOAT_EQ(dial.Value(1), 1.0f);
    EXPECT_NEAR(dial.Pitch(), 28.64789f, 1e-3);
    EXPECT_NEAR(dial.Yaw(), 360.0f - 28.64789f, 1e-3);
    EXPECT_FALSE(qv_M34_IsIdentity(node));
    for (int i = 0; i < 500; ++i) {
        dial.TouchMove((i % 2) ? 190.0f : 10.0f, (i % 3) ? 10.0f : 190.0f);
        ASSERT_GE(dial.Pitch(), 0.0f);
        ASSERT_LT(dial.Pitch(), 360.0f);
        ASSERT_GE(dial.Yaw(), 0.0f);
        ASSERT_LT(dial.Yaw(), 360.0f);
    }
    EXPECT_EQ(dial.TouchMove(500.0f, 500.0f), QV_TOUCH_IGNORED); // outside
    qvTouchDial empty(0.0f, 0.0f, 0.0f, 0.0f, 1.0f);
    empty.TouchDown(0.0f, 0.0f);
    empty.TouchMove(0.0f, 0.0f);
    EXPECT_FLOAT_EQ(empty.Value(0), 0.0f);
}

TEST_F(TouchTest, AButtonIsHeldWhileTheContactStaysOnIt)
{
    set.Add(std::make_unique<qvTouchButton>(300.0f, 200.0f, 50.0f, 50.0f, QV_PAD_A));
    Finger(SDL_FINGERDOWN, 3, 310, 210);
    Frame(clock, 16);
    EXPECT_TRUE(device->pressed.Test(QV_PAD_A));
    EXPECT_FLOAT_EQ(device->value[QV_PAD_A], 1.0f);
    Frame(clock, 16);
    EXPECT_TRUE(device->current.Test(QV_PAD_A));
    EXPECT_FALSE(device->pressed.Test(QV_PAD_A));
    Finger(SDL_FINGERMOTION, 3, 100, 100); // slides off
    Frame(clock, 16);
    EXPECT_FALSE(device->current.Test(QV_PAD_A));
}

TEST_F(TouchTest, ATwelfthContactIsIgnored)
{
    for (int i = 0; i < 12; ++i) Finger(SDL_FINGERDOWN, 100 + i, 10.0f * i, 20.0f);
    auto& points = qv_WindowState().touchPoints;
    EXPECT_EQ(points.size(), 11u);
    EXPECT_EQ(points.count(111), 0u);
    EXPECT_FLOAT_EQ(points[105].x, 50.0f);
    EXPECT_TRUE(points[105].newContact);
    Finger(SDL_FINGERUP, 100, 0, 0);
    EXPECT_EQ(points.size(), 10u);
    Finger(SDL_FINGERDOWN, 111, 0, 0); // room again
    EXPECT_EQ(points.count(111), 1u);
}

TEST_F(TouchTest, ASetWithoutControlsReportsNothing)
{
    Finger(SDL_FINGERDOWN, 1, 10, 10);
    Frame(clock, 16);
    EXPECT_FALSE(qv_Touch_UpdateDevice(set));
    for (int w = 0; w < 4; ++w) EXPECT_EQ(device->current.w[w], 0u);
    EXPECT_FALSE(device->flags & QV_DEVICE_SEEN);
}

TEST_F(TouchTest, TheLeftButtonStandsInForAContact)
{
    qvInputDevice& mouse = *qv_Input_CurrentMouse();
    mouse.x = 40;
    mouse.y = 60;
    qv_Keyboard_KeyTable()[QV_KEY_MOUSE_LEFT].flags |= QV_KEY_DOWN;
    qv_Mouse_EmulateTouch(mouse);
    auto& points = qv_WindowState().touchPoints;
    ASSERT_EQ(points.size(), 1u);
    int64_t id = points.begin()->first;
    mouse.x = 45;
    qv_Mouse_EmulateTouch(mouse);
    EXPECT_FLOAT_EQ(points.begin()->second.x, 45.0f);
    qv_Keyboard_KeyTable()[QV_KEY_MOUSE_LEFT].flags &= ~QV_KEY_DOWN;
    qv_Mouse_EmulateTouch(mouse);
    EXPECT_TRUE(points.empty());
    qv_Keyboard_KeyTable()[QV_KEY_MOUSE_LEFT].flags |= QV_KEY_DOWN;
    qv_Mouse_EmulateTouch(mouse);
    EXPECT_EQ(points.begin()->first, id + 10); // each stand-in contact gets a new id
}

} // namespace
