// The simple tyres: the speed curve on a floor, braking with the handbrake, powerslides, the gear
// display and a ground too steep to drive on.
#include "CarTestRig.h"

#include <cmath>

namespace {

class SimpleTyres : public CarFixture {
protected:
    PhysicsCar* MakeSimpleCar()
    {
        UseFaces(FlatFloor());
        PhysicsCar* car = MakeCar(0.45f);
        car->options |= QV_CAR_SIMPLE_TYRES;
        for (int i = 0; i < 10; ++i) Step(car); // settle on the floor
        return car;
    }
    // Along the body's own z axis (the car turns while it steers).
    float ForwardSpeed() const
    {
        qvV3 local;
        qv_M33_MulV3(lumps[0].matrix, body->velocity, local);
        return local.z;
    }
};

TEST_F(SimpleTyres, FullThrottleFollowsTheSpeedCurveToTheTopSpeed)
{
    PhysicsCar* car = MakeSimpleCar();
    ASSERT_NEAR(ForwardSpeed(), 0, 0.05f);
    car->throttle = 1;
    // v(t) = b t + a t^2 with A = 2, T = 2 s, top 18: b = 18, a = -4.5.
    float peak = 0;
    for (int i = 1; i <= 75; ++i) {
        Step(car);
        const float t = std::min(i * 0.04f, 2.0f);
        if (i == 25 || i == 50) {
            EXPECT_NEAR(ForwardSpeed(), 18 * t - 4.5f * t * t, 0.05f * 18) << "after " << t << " s";
        }
        peak = std::max(peak, ForwardSpeed());
    }
    EXPECT_NEAR(ForwardSpeed(), 18, 0.5f);
    EXPECT_LE(peak, 18.3f);
    EXPECT_NEAR(body->velocity.x, 0, 0.05f); // straight ahead
    // Released, the speed falls by top speed / time to rest each second.
    car->throttle = 0;
    for (int i = 0; i < 25; ++i) Step(car);
    EXPECT_NEAR(ForwardSpeed(), 18 - 18.0f / 4, 0.5f);
}

TEST_F(SimpleTyres, TheHandbrakeWithoutPowerslidesBrakesToAStopAndNeverReverses)
{
    PhysicsCar* car = MakeSimpleCar();
    car->handling->rows[HR_ST_PowerSlideCentripetalAcc].f = 0;
    car->throttle = 1;
    for (int i = 0; i < 50; ++i) Step(car);
    ASSERT_GT(ForwardSpeed(), 15);
    car->throttle = 0;
    car->handbrake = 1;
    car->steerRight = 1;
    float lowest = 1e9f;
    for (int i = 0; i < 60; ++i) {
        Step(car);
        lowest = std::min(lowest, ForwardSpeed());
        EXPECT_EQ(car->lockFront, 0) << "no powerslide without its acceleration";
    }
    EXPECT_GE(lowest, -0.05f);
    EXPECT_NEAR(qv_V3_Length(body->velocity), 0, 0.1f);
}

TEST_F(SimpleTyres, AHandbrakeTurnAtSpeedStartsAPowerslide)
{
    PhysicsCar* car = MakeSimpleCar();
    car->throttle = 1;
    for (int i = 0; i < 40; ++i) Step(car);
    ASSERT_GT(ForwardSpeed(), 9); // above the least powerslide speed
    car->handbrake = 1;
    car->steerRight = 1;
    Step(car);
    EXPECT_EQ(car->lockFront, 1); // sliding to the right
    for (int i = 0; i < 10; ++i) Step(car);
    EXPECT_EQ(car->lockFront, 1);
    EXPECT_GT(std::fabs(car->slideAngle), 1.0f);
    EXPECT_LE(std::sqrt(body->velocity.x * body->velocity.x + body->velocity.z * body->velocity.z), 18.3f);
    // Letting the handbrake go ends it.
    car->handbrake = 0;
    Step(car);
    EXPECT_EQ(car->lockFront, 0);
}

TEST_F(SimpleTyres, TheGearDisplayFollowsTheForwardSpeed)
{
    PhysicsCar* car = MakeSimpleCar();
    car->engine->numGears = 5;
    const float redLine = car->engine->redLine;
    const struct {
        float v;
        int gear;
        float rpm;
    } cases[] = {
        {9, 2, 0.5f * redLine},           // half the top speed
        {0, 0, 0},                        // standing
        {18, 5, 0.5f * redLine},          // top speed: g = 6
        {36, 5, 0.5f * redLine},          // beyond: as at the top
        {3, 1, (1 - 1) * 0.5f * redLine}, // g = 1: first gear at no revs
        {-4.5f, -1, -0.25f * 6 * 0.5f * redLine},
    };
    for (const auto& c : cases) {
        qv_Car_SimpleGearDisplay(car, c.v);
        EXPECT_EQ(car->engine->gear, c.gear) << c.v;
        EXPECT_NEAR(car->engine->rpm, c.rpm, 1e-2f) << c.v;
        for (float s : car->spin) EXPECT_FLOAT_EQ(s, c.v / car->wheelRadius);
    }
}

TEST_F(SimpleTyres, AGroundFacingForwardsLeavesTheBodyAlone)
{
    PhysicsCar* car = MakeSimpleCar();
    for (int i = 0; i < 4; ++i) {
        car->contactNormal[i] = {0, 0.3f, 0.954f};
        car->load[i] = 1000;
    }
    car->throttle = 1;
    body->velocity = {1, 2, 3};
    body->angularVelocity = {0.1f, 0.2f, 0.3f};
    qv_Car_TyresSimple(car);
    EXPECT_FLOAT_EQ(body->velocity.z, 3);
    EXPECT_FLOAT_EQ(body->angularVelocity.y, 0.2f);
    // The same ground tilted sideways instead is driven on.
    for (int i = 0; i < 4; ++i) car->contactNormal[i] = {0.3f, 0.954f, 0};
    qv_Car_TyresSimple(car);
    EXPECT_NE(body->velocity.z, 3);
}

} // namespace
