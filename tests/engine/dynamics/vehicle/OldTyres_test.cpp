// The low-speed lateral solve and the old wheel model: sideways sliding stopped within the grip,
// saturation per axle, slip ratios, and the old model driving a car on a floor.
#include "CarTestRig.h"

#include <cmath>

namespace {

class LowSpeedGrip : public CarFixture {
protected:
    PhysicsCar* Settled(bool oldModel = false)
    {
        UseFaces(FlatFloor());
        PhysicsCar* car = MakeCar(0.45f);
        if (oldModel) SetTextRow(car, HR_OldWheelModel, "on");
        for (int i = 0; i < 25; ++i) Step(car);
        return car;
    }
    // Sets the body's local velocity and solves; the contacts after applying the impulses.
    qvCarTyreContacts SolveAt(PhysicsCar* car, qvV3 local, float impulse[4])
    {
        body->localVelocity = local;
        body->angularVelocity = {0, 0, 0};
        car->slideFront = car->slideRear = 0;
        qvCarTyreContacts c;
        qv_Car_TyreContacts(car, c);
        qv_Car_LowSpeedGrip(car, c, impulse);
        qv_Car_ApplyWheelImpulses(car, c, impulse);
        qvCarTyreContacts after;
        qv_Car_TyreContacts(car, after);
        return after;
    }
};

TEST_F(LowSpeedGrip, ASlowSidewaysSlideIsStoppedWithinTheGrip)
{
    PhysicsCar* car = Settled();
    for (int i = 0; i < 4; ++i) ASSERT_GT(car->load[i], 0);
    float impulse[4];
    const qvCarTyreContacts after = SolveAt(car, {0.3f, 0, 0}, impulse);
    for (int i = 0; i < 4; ++i) {
        EXPECT_NEAR(after.vs[i], 0, 1e-3f) << i;
        EXPECT_LT(std::fabs(impulse[i]), car->load[i] * QV_CAR_STEP) << i;
        EXPECT_GT(std::fabs(impulse[i]), 0) << i;
    }
    EXPECT_EQ(car->slideFront, 0);
    EXPECT_EQ(car->slideRear, 0);
    // The impulses act below the centre of mass: the body keeps some sideways speed and rolls.
    EXPECT_LT(std::fabs(body->localVelocity.x), 0.3f);
}

TEST_F(LowSpeedGrip, AFastSlideSaturatesBothAxlesAtTheirLoads)
{
    PhysicsCar* car = Settled();
    float impulse[4];
    float N[4];
    for (int i = 0; i < 4; ++i) N[i] = car->load[i] * QV_CAR_STEP;
    SolveAt(car, {20, 0, 0}, impulse);
    for (int i = 0; i < 4; ++i) EXPECT_NEAR(std::fabs(impulse[i]), N[i], 1e-3f * N[i]) << i;
    EXPECT_GT(std::fabs(car->slideFront), 1);
    EXPECT_GT(std::fabs(car->slideRear), 1);
    EXPECT_GT(body->localVelocity.x, 19); // the slide goes on, slowed by the grip
    // With the rear in the air only the front axle holds, and it alone saturates.
    car->load[2] = car->load[3] = 0;
    SolveAt(car, {20, 0, 0}, impulse);
    EXPECT_EQ(impulse[2], 0);
    EXPECT_NEAR(std::fabs(impulse[0]), N[0], 1e-3f * N[0]);
    EXPECT_GT(std::fabs(car->slideFront), 1);
    EXPECT_EQ(car->slideRear, 0);
}

TEST_F(LowSpeedGrip, SlipRatiosAndTheNoLateralOption)
{
    PhysicsCar* car = Settled();
    const struct {
        qvV3 v;
        float ratio; // the rear wheels' lateral slip ratio (their lateral is -x); at a standstill
                     // the sign of 0 is +
    } cases[] = {
        {{0, 0, 5}, 0},
        {{-1, 0, 4}, 0.25f},
        {{1, 0, 4}, -0.25f},
        {{1, 0, 0}, 1024},
        {{1, 0, 1e-6f}, -1024},
        {{-1, 0, -1e-6f}, -1024},
    };
    for (const auto& c : cases) {
        float impulse[4];
        body->localVelocity = c.v;
        body->angularVelocity = {0, 0, 0};
        qvCarTyreContacts contacts;
        qv_Car_TyreContacts(car, contacts);
        qv_Car_LowSpeedGrip(car, contacts, impulse);
        for (int i = 2; i < 4; ++i) EXPECT_NEAR(car->lateralSlip[i], c.ratio, 1e-3f) << c.v.x << "," << c.v.z;
        for (int i = 0; i < 4; ++i) EXPECT_EQ(car->longSlip[i], 0);
    }
    // Without the wheels' own terms and at a standstill nothing holds the car sideways.
    car->options |= QV_CAR_NO_LATERAL;
    float impulse[4];
    SolveAt(car, {0.3f, 0, 0}, impulse);
    for (float m : impulse) EXPECT_EQ(m, 0);
}

TEST_F(LowSpeedGrip, TheOldWheelModelRestsAndDrives)
{
    PhysicsCar* car = Settled(true);
    ASSERT_NE(car->options & QV_CAR_OLD_WHEEL_MODEL, 0u);
    for (int i = 0; i < 75; ++i) Step(car); // dropped from 0.45 m: let the springs come to rest
    const qvV3 start = Placement().P;
    for (int i = 0; i < 125; ++i) Step(car);
    EXPECT_NEAR(Placement().P.x, start.x, 1e-3f);
    EXPECT_NEAR(Placement().P.z, start.z, 1e-3f);
    EXPECT_NEAR(Placement().P.y, start.y, 1e-3f);
    car->throttle = 1;
    for (int i = 0; i < 75; ++i) Step(car);
    EXPECT_GT(body->velocity.z, 5);
    EXPECT_NEAR(body->velocity.x, 0, 0.05f);
    // The tyres' lateral impulses are the solve's.
    for (int i = 0; i < 4; ++i) EXPECT_EQ(car->lateralTyreImpulse[i], car->lateralImpulse[i]);
}

} // namespace
