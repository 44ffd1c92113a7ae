// The developers' fly camera over the scripted keyboard and mouse: movement amounts and their
// controls, the angle limits, mouse-look, the hold control and looking at a target.
#include "engine/input/InputTestSupport.h"
#include "engine/input/Mouse.h"
#include "engine/scene/FlyCamera.h"
#include "engine/scene/Lump.h"

#include <gtest/gtest.h>

#include <initializer_list>

namespace {

using inputtest::Frame;

class FlyCameraTest : public inputtest::InputFixture {
protected:
    void SetUp() override
    {
        inputtest::InputFixture::SetUp();
        qvDisplayWindowSettings& display = qv_Display_WindowSettings();
        display.referenceX = 320;
        display.referenceY = 240;
        lump = qv_Lump_New("camera");
        camera = qv_FlyCamera_Create(lump);
        ASSERT_NE(camera, nullptr);
    }
    void TearDown() override
    {
        qv_FlyCamera_Destroy(camera);
        qv_Lump_Destroy(lump);
        inputtest::InputFixture::TearDown();
    }
    // Holds the keys (SDL scancodes; 1 and 3 are the mouse's left and right buttons) for one frame.
    void Hold(std::initializer_list<int> keys, bool down = true)
    {
        for (int k : keys) {
            SDL_Event e{};
            if (k == SDL_BUTTON_LEFT || k == SDL_BUTTON_RIGHT) {
                e.type = down ? SDL_MOUSEBUTTONDOWN : SDL_MOUSEBUTTONUP;
                e.button.button = Uint8(k);
            } else {
                e = KeyEvent(SDL_Scancode(k), down);
            }
            qv_Window_HandleEvent(e);
        }
        Frame(clock, 16);
    }
    QV::Lump* lump = nullptr;
    qvFlyCamera* camera = nullptr;
};

TEST_F(FlyCameraTest, MovementFollowsTheControlsAndTheSpeedFactor)
{
    struct Case {
        std::initializer_list<int> keys;
        float frameTime;
        uint8_t mode;
        qvV3 moved;
    };
    const int forward = SDL_BUTTON_LEFT, back = SDL_BUTTON_RIGHT;
    const Case cases[] = {
        {{forward}, 0.0f, 0, {0, 0, 0.4f}}, // a frame time of 0 moves as far as 0.04 s
        {{forward}, 0.1f, 0, {0, 0, 1}},
        {{forward, back}, 0.1f, 0, {0, 0, 1}}, // forward wins
        {{back, SDL_SCANCODE_LCTRL}, 0.1f, 0, {0, 0, -0.2f}},
        {{forward, SDL_SCANCODE_LCTRL, SDL_SCANCODE_LSHIFT}, 0.1f, 0, {0, 0, 5}}, // fast beats slow
        {{SDL_SCANCODE_D, SDL_SCANCODE_A, SDL_SCANCODE_S}, 0.1f, 0, {1, 1, 0}},
        {{SDL_SCANCODE_A, SDL_SCANCODE_X}, 0.1f, 0, {-1, -1, 0}},
        {{SDL_SCANCODE_A, SDL_SCANCODE_X, forward}, 0.1f, QV_FLYCAMERA_NO_SIDEWAYS, {0, -1, 1}},
        {{SDL_SCANCODE_A, forward}, 0.1f, QV_FLYCAMERA_NO_MOVE, {0, 0, 0}},
    };
    for (const Case& c : cases) {
        lump->matrix = qv_M34_Identity();
        camera->mode = c.mode;
        Hold(c.keys);
        qv_FlyCamera_Update(camera, c.frameTime);
        EXPECT_NEAR(lump->matrix.P.x, c.moved.x, 1e-5f) << int(&c - cases);
        EXPECT_NEAR(lump->matrix.P.y, c.moved.y, 1e-5f) << int(&c - cases);
        EXPECT_NEAR(lump->matrix.P.z, c.moved.z, 1e-5f) << int(&c - cases);
        Hold(c.keys, false);
    }
    // Movement follows the camera's own axes: turned by 90 degrees of yaw, forward is +X.
    lump->matrix = qv_M34_Identity();
    camera->mode = 0;
    camera->yaw = 90.0f;
    Hold({forward});
    qv_FlyCamera_Update(camera, 0.1f);
    EXPECT_NEAR(lump->matrix.P.x, 1.0f, 1e-5f);
    EXPECT_NEAR(lump->matrix.P.z, 0.0f, 1e-5f);
}

TEST_F(FlyCameraTest, YawWrapsAndPitchStopsAtTheVertical)
{
    struct Case {
        float yaw, pitch, yawAfter, pitchAfter;
    };
    const Case cases[] = {{190, 100, -170, 90}, {-190, -100, 170, -90}, {540, 45, 180, 45}, {30, -20, 30, -20}};
    for (const Case& c : cases) {
        camera->yaw = c.yaw;
        camera->pitch = c.pitch;
        qv_FlyCamera_Update(camera, 0.02f);
        EXPECT_NEAR(std::fabs(camera->yaw), std::fabs(c.yawAfter), 1e-4f) << c.yaw;
        if (std::fabs(c.yawAfter) < 180) {
            EXPECT_NEAR(camera->yaw, c.yawAfter, 1e-4f) << c.yaw;
        }
        EXPECT_FLOAT_EQ(camera->pitch, c.pitchAfter) << c.pitch;
    }
    // The rotation is rebuilt from the angles: pitch -20 looks up by 20 degrees.
    EXPECT_NEAR(lump->matrix.Z.y, 0.34202f, 1e-4f);
}

TEST_F(FlyCameraTest, MouseLookTurnsByHalfADegreeAPixel)
{
    qvInputDevice& mouse = *qv_Input_CurrentMouse();
    desktop.cursorX = 100;
    desktop.cursorY = 100;
    Frame(clock, 16);
    qv_FlyCamera_Update(camera, 0.02f); // takes the first movement and holds the cursor
    EXPECT_EQ(mouse.hold, 10);
    EXPECT_EQ(desktop.cursorX, 320);
    const float yaw = camera->yaw, pitch = camera->pitch;
    desktop.cursorX = 330; // 10 right of the reference point, 4 down
    desktop.cursorY = 244;
    Frame(clock, 16);
    qv_FlyCamera_Update(camera, 0.02f);
    EXPECT_FLOAT_EQ(camera->yaw - yaw, 5.0f);
    EXPECT_FLOAT_EQ(camera->pitch - pitch, 2.0f);
}

TEST_F(FlyCameraTest, TheHoldControlFreezesAndTheCursorReturnsAfterwards)
{
    lump->matrix = qv_M34_Identity();
    desktop.cursorX = 200;
    desktop.cursorY = 150;
    Frame(clock, 16);
    Hold({SDL_SCANCODE_TAB, SDL_BUTTON_LEFT});
    const qvM34 before = lump->matrix;
    for (int i = 0; i < 3; ++i) {
        desktop.cursorX += 7;
        Frame(clock, 16);
        qv_FlyCamera_Update(camera, 0.1f);
        EXPECT_TRUE(qv_M34_Equal(lump->matrix, before)) << i;
        EXPECT_EQ(camera->restorePending, 1);
    }
    EXPECT_EQ(qv_Input_CurrentMouse()->hold, 0); // no mouse-look while held
    Hold({SDL_SCANCODE_TAB}, false);
    int x = 0, y = 0;
    qv_Mouse_GetPosition(&x, &y, nullptr);
    EXPECT_EQ(x, 221);
    const int warps = desktop.warps;
    qv_FlyCamera_Update(camera, 0.1f);
    EXPECT_EQ(camera->restorePending, 0);
    EXPECT_NEAR(lump->matrix.P.z, 1.0f, 1e-5f); // moving again
    // The cursor went back to the mouse position, then mouse-look held it at the reference point.
    EXPECT_EQ(desktop.warps, warps + 2);
    EXPECT_EQ(desktop.cursorX, 320);
    qv_FlyCamera_Update(camera, 0.1f);
    EXPECT_EQ(desktop.warps, warps + 2); // once only
}

TEST_F(FlyCameraTest, TheLookControlTurnsToTheTarget)
{
    QV::Lump* target = qv_Lump_New("target");
    target->matrix.P = qvV3{10, 10, 0};
    camera->target = target;
    lump->matrix.P = qvV3{0, 0, 0};
    Hold({SDL_SCANCODE_L});
    qv_FlyCamera_Update(camera, 0.02f);
    EXPECT_NEAR(camera->yaw, 90.0f, 1e-3f);
    EXPECT_NEAR(camera->pitch, -45.0f, 1e-3f); // looking up
    EXPECT_NEAR(lump->matrix.Z.x, 0.70711f, 1e-4f);
    EXPECT_NEAR(lump->matrix.Z.y, 0.70711f, 1e-4f);
    // Released, the angles read back keep the view.
    Hold({SDL_SCANCODE_L}, false);
    const qvV3 view = lump->matrix.Z;
    qv_FlyCamera_Update(camera, 0.02f);
    EXPECT_NEAR(lump->matrix.Z.x, view.x, 1e-4f);
    EXPECT_NEAR(lump->matrix.Z.y, view.y, 1e-4f);
    EXPECT_NEAR(lump->matrix.Z.z, view.z, 1e-4f);
    qv_FlyCamera_Update(nullptr, 0.02f); // nothing
    qv_Lump_Destroy(target);
}

} // namespace
