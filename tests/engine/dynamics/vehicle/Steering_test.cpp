// Steering aids: the speed-sensitive limit, slide-spin recovery and steering down a side slope.
#include "CarTestRig.h"

#include <cfloat>
#include <cmath>

namespace {

class Steering : public CarFixture {
protected:
    void SetUp() override
    {
        CarFixture::SetUp();
        UseFaces(FlatFloor());
        car = MakeCar(0.45f);
        qv_Car_ApplyHandling(car, car->handling);
        car->handling->dirty = 0;
    }
    void Row(int r, float v) { car->handling->rows[r].f = v; }
    PhysicsCar* car = nullptr;
};

TEST_F(Steering, TheSteeringLimitFallsWithTheSquareOfTheSpeed)
{
    EXPECT_EQ(qv_Car_SteerLimit(car), FLT_MAX); // both limits 0: none
    Row(HR_SteerLimit1, 0.2f);
    Row(HR_SteerLimit2, 0.1f);
    Row(HR_SteerLimitSpeed, 45); // f reaches 1 at 20 m/s
    const struct {
        float speed, limit;
    } cases[] = {
        {10, (0.5f * 0.2f + 0.5f * 0.1f) * 10 / 100},
        {20, 0.1f * 10 / 400},
        {40, 0.1f * 10 / 1600},
        {0, 0.2f * 10 / 1.1920929e-7f}, // no practical limit at a standstill
    };
    for (const auto& c : cases) {
        body->localVelocity = {0, 0, c.speed};
        EXPECT_NEAR(qv_Car_SteerLimit(car), c.limit, 1e-4f * c.limit) << c.speed;
    }
    // Digital steering is held to the limit, with twice the room on the side the car slides to.
    body->localVelocity = {0, 0, 20};
    const float limit = qv_Car_SteerLimit(car);
    const struct {
        float curvature, slideFront, slideRear, expected;
    } clamps[] = {
        {0.1f, 0, 0, limit},
        {-0.1f, 0, 0, -limit},
        {0.1f, 0, -2, 2 * limit},
        {-0.1f, 0, -2, -limit},
        {-0.1f, 3, 0, -2 * limit},
        {0.001f, 0, 0, 0.001f},
    };
    for (const auto& c : clamps) {
        car->curvature = c.curvature;
        car->slideFront = c.slideFront;
        car->slideRear = c.slideRear;
        qv_Car_ApplySteerLimit(car);
        EXPECT_FLOAT_EQ(car->curvature, c.expected) << c.curvature << " " << c.slideFront << " " << c.slideRear;
    }
}

TEST_F(Steering, SlideSpinRecoveryEasesTheSteeringOffAsTheCarSwingsBack)
{
    Row(HR_SlideSpinRecovery, 1);
    const struct {
        const char* what;
        float skid, curvature, yaw, side, left, right, expected;
    } cases[] = {
        {"swinging back", 1, 0.1f, 0.5f, 1, 0, 0, 0.05f},
        {"swinging back fast", 1, 0.1f, 1.5f, 1, 0, 0, 0},
        {"swinging back, the other way", -1, -0.1f, -0.25f, -2, 0, 0, -0.075f},
        {"the opposite key pressed", 1, 0.1f, 0.5f, 1, 1, 0, 0.1f},
        {"yaw against the curvature", 1, 0.1f, -0.5f, 1, 0, 0, 0.1f},
        {"sliding the other way", 1, 0.1f, 0.5f, -1, 0, 0, 0.1f},
        {"not in a skid", 0, 0.1f, 0.5f, 1, 0, 0, 0.1f},
    };
    for (const auto& c : cases) {
        car->skidSteer = c.skid;
        car->curvature = c.curvature;
        body->angularVelocity = {0, c.yaw, 0};
        body->localVelocity = {c.side, 0, 10};
        car->steerLeft = c.left;
        car->steerRight = c.right;
        qv_Car_SlideSpinRecovery(car);
        EXPECT_NEAR(car->curvature, c.expected, 1e-6f) << c.what;
    }
    Row(HR_SlideSpinRecovery, 0);
    car->skidSteer = 1, car->curvature = 0.1f, body->angularVelocity = {0, 0.5f, 0}, body->localVelocity = {1, 0, 10};
    car->steerLeft = car->steerRight = 0;
    qv_Car_SlideSpinRecovery(car);
    EXPECT_FLOAT_EQ(car->curvature, 0.1f);
}

TEST_F(Steering, OnASideSlopeTheSteeringLeansDownhill)
{
    const float h = 0.001f;
    const struct {
        const char* what;
        float nx, row, curvature, expected;
    } cases[] = {
        // slope 0.2 x 0.3 = 0.06: target 0.01, approached by 1.5 h a step.
        {"falling to the right", 0.3f, 1, 0, 1.5f * h},
        {"at the target", 0.3f, 1, 0.02f, 0.01f},
        {"falling to the left", -0.3f, 1, 0, -0.75f * h},
        {"past the left target", -0.3f, 2, -0.05f, -0.02f},
        {"a gentle slope", 0.2f, 1, 0.003f, 0.003f},
        {"the row off", 0.3f, 0, 0, 0},
    };
    for (const auto& c : cases) {
        qvDynFace f = Face({0, 0, 0}, {0, 0, 1}, {1, 0, 0});
        f.n = {c.nx, std::sqrt(1 - c.nx * c.nx), 0};
        car->groundFace[0] = &f;
        car->groundFace[1] = nullptr;
        Row(HR_SteerDownSlope, c.row);
        EXPECT_NEAR(qv_Car_SteerDownSlope(car, c.curvature, h), c.expected, 1e-6f) << c.what;
    }
    car->groundFace[0] = car->groundFace[1] = nullptr; // in the air: nothing
    EXPECT_FLOAT_EQ(qv_Car_SteerDownSlope(car, 0.004f, h), 0.004f);
}

TEST_F(Steering, TheLeanFollowsTheTyresPullIntoTheTurn)
{
    const float t0 = 100 * body->centreOfMass.y * body->inverseInertia.z; // the target of a pull of 100
    ASSERT_NE(t0, 0);
    auto pull = [&](float total) {
        for (float& m : car->lateralTyreImpulse) m = total / 4;
    };
    car->throttle = 1;
    body->localVelocity = {0, 0, 10};
    car->leanState = 0;
    pull(100);
    qv_Car_UpdateLean(car);
    EXPECT_NEAR(car->leanState, 0.2f * t0, 1e-6f * std::fabs(t0)); // eased in
    qv_Car_UpdateLean(car);
    EXPECT_NEAR(car->leanState, 0.36f * t0, 1e-6f * std::fabs(t0));
    pull(-100); // the pull turns the other way: the lean goes
    qv_Car_UpdateLean(car);
    EXPECT_EQ(car->leanState, 0);
    // Coasting forwards halves the target; a pull past the grip is held to it.
    car->throttle = 0;
    pull(100);
    qv_Car_UpdateLean(car);
    EXPECT_NEAR(car->leanState, 0.2f * 0.5f * t0, 1e-6f * std::fabs(t0));
    car->leanState = 0;
    car->throttle = 1;
    pull(1e9f);
    qv_Car_UpdateLean(car);
    const float cap = body->mass * 16 * QV_CAR_STEP * 0.7071f; // the powerslide acceleration is the larger
    EXPECT_NEAR(car->leanState, 0.2f * t0 * cap / 100, 1e-4f * std::fabs(t0 * cap / 100));
    // Below the ground planes: the body's origin under a wheel's face.
    for (const qvDynFace*& f : car->groundFace) f = nullptr;
    EXPECT_FALSE(qv_Car_BelowGround(car)); // no ground: nothing to be below
    car->groundFace[2] = &faces[0];
    Placement().P.y = 0.45f;
    EXPECT_FALSE(qv_Car_BelowGround(car));
    Placement().P.y = -0.1f;
    EXPECT_TRUE(qv_Car_BelowGround(car));
}

} // namespace
