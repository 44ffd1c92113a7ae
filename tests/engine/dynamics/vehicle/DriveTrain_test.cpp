// The engine, gearbox, clutch and brakes on a car standing on a floor.
#include "CarTestRig.h"

using DriveTrain = CarFixture;

TEST(CarEngineCurve, TorqueAndMaximumPower)
{
    CarEngine e{};
    const float curve[9] = {1, 80, 208, 264, 280, 264, 240, 208, 160};
    for (int i = 0; i < 9; ++i) e.torque[i] = curve[i];
    struct Case {
        float rpm, torque;
    } cases[] = {{0, 1}, {1500, 144}, {4000, 280}, {6500, 224}, {8000, 160}, {8500, 80}, {25000, 0}};
    for (const Case& c : cases) EXPECT_NEAR(qv_CarEngine_CurveTorque(&e, c.rpm), c.torque, 1e-3f) << c.rpm;
    e.redLine = 6500;
    qv_CarEngine_MaxPower(&e);
    EXPECT_NEAR(e.maxPower, 6000 * 240 * 0.10471976f, 1);
    e.redLine = 5500;
    qv_CarEngine_MaxPower(&e);
    EXPECT_NEAR(e.maxPower, 5000 * 264 * 0.10471976f, 1);
    e.redLine = 900; // no whole thousand below the red line
    qv_CarEngine_MaxPower(&e);
    EXPECT_EQ(e.maxPower, 0);
}

TEST_F(DriveTrain, GearTableFinalDriveAndShifts)
{
    UseFaces(FlatFloor());
    PhysicsCar* car = MakeCar(0);
    qv_Car_ApplyHandling(car, car->handling);
    // Wheel turns per engine turn from the road speed at 1000 rpm.
    EXPECT_NEAR(car->engine->Ratio(1), 2.2666667f / 0.3f / 104.71976f, 1e-6f);
    EXPECT_EQ(car->engine->Ratio(0), 0);
    EXPECT_LT(car->engine->Ratio(-1), 0);
    car->handling->rows[HR_FinalDrive].f = 2;
    qv_Car_ApplyHandling(car, car->handling);
    EXPECT_FLOAT_EQ(car->engine->inverseFinalDrive, 0.5f);

    // Automatic shifts: (gear, rpm of the car's speed, applied throttle) -> gear after.
    car->handling->rows[HR_FinalDrive].f = 1;
    qv_Car_ApplyHandling(car, car->handling);
    struct Case {
        int gear;
        float speed, throttle;
        int expected;
    } cases[] = {
        {1, 2.2666667f * 6.6f, 1, 2}, // above the red line in first
        {1, 2.2666667f * 6.0f, 1, 1}, // below it
        {5, 9.733334f * 7.0f, 1, 5},  // top gear never shifts up
        {3, 5.511111f * 6.0f, 1, 3},  // second would give 8650 rpm: stays
        {3, 5.511111f * 3.0f, 0, 2},  // off the throttle and second stays below 6000 rpm
        {2, 3.8222225f * 3.0f, 0, 1},
        {1, 0.5f, 0, 1},
    };
    for (const Case& c : cases) {
        car->engine->gear = c.gear;
        car->engine->appliedThrottle = c.throttle;
        body->localVelocity = {0, 0, c.speed};
        car->engine->rpm = qv_CarEngine_GearRpm(car, c.gear);
        car->clutchDown = 0;
        qv_CarEngine_AutoShift(car);
        EXPECT_EQ(car->engine->gear, c.expected) << c.gear << " at " << c.speed;
        if (c.expected != c.gear) {
            EXPECT_EQ(car->clutchDown, 1);
        }
    }
}

TEST_F(DriveTrain, ClutchDelayZeroCompletesAtTheNextStep)
{
    UseFaces(FlatFloor());
    PhysicsCar* car = MakeCar(0);
    qv_Car_Prepare(car);
    qv_CarEngine_StartShift(car, 2);
    EXPECT_EQ(car->clutchDown, 1);
    EXPECT_EQ(car->engine->clutchTimer, 0);
    car->throttle = 1;
    qv_Car_DriverInput(car); // the clutch comes up in the next step's input
    EXPECT_EQ(car->clutchDown, 0);
    EXPECT_EQ(car->engine->gear, 2);

    car->handling->rows[HR_ClutchDelay].f = 0.1f;
    qv_CarEngine_StartShift(car, 3);
    int steps = 0;
    while (car->clutchDown && steps < 10) {
        qv_Car_DriverInput(car);
        ++steps;
    }
    EXPECT_EQ(steps, 3); // -0.1 + 3 x 0.04 > 0
}

TEST_F(DriveTrain, AStandingCarDropsIntoNeutralAndTheThrottleEngagesFirst)
{
    UseFaces(FlatFloor());
    PhysicsCar* car = MakeCar(0);
    for (int i = 0; i < 5; ++i) Step(car);
    EXPECT_EQ(car->engine->gear, 0);
    car->throttle = 1;
    int steps = 0;
    while (car->engine->gear != 1 && steps < 100) Step(car), ++steps;
    EXPECT_EQ(car->engine->gear, 1); // once the free engine passes 2000 rpm
    EXPECT_LT(steps, 25);
    for (int i = 0; i < 25; ++i) Step(car);
    EXPECT_GT(body->velocity.z, 1);
}

TEST_F(DriveTrain, BrakeBalanceSharesTheForce)
{
    UseFaces(FlatFloor());
    PhysicsCar* car = MakeCar(0);
    car->options |= QV_CAR_INSTANT_BRAKES;
    qv_Car_Prepare(car);
    body->localVelocity = {0, 0, 20};
    struct Case {
        float balance, front, rear;
    } cases[] = {{50, 0.25f, 0.25f}, {100, 0.5f, 0}, {0, 0, 0.5f}, {70, 0.35f, 0.15f}};
    for (const Case& c : cases) {
        car->brakeBalance = c.balance;
        qv_Car_Brakes(car, 1);
        const float full = 20 * 1250;
        EXPECT_NEAR(car->brakeForce[0], full * c.front, 1) << c.balance;
        EXPECT_NEAR(car->brakeForce[1], full * c.front, 1);
        EXPECT_NEAR(car->brakeForce[2], full * c.rear, 1);
        EXPECT_NEAR(car->brakeForce[3], full * c.rear, 1);
    }
    // A slow car is stopped exactly in one step.
    body->localVelocity = {0, 0, 0.2f};
    car->brakeBalance = 50;
    qv_Car_Brakes(car, 1);
    EXPECT_NEAR(car->brakeForce[0] * 4, 0.2f * 1250 / 0.04f, 1);
    EXPECT_EQ(car->driveState, 2);
}

TEST_F(DriveTrain, BrakingStopsAMovingCar)
{
    UseFaces(FlatFloor(0, 5000));
    PhysicsCar* car = MakeCar(0);
    car->throttle = 1;
    for (int i = 0; i < 100; ++i) Step(car);
    const float fast = body->velocity.z;
    EXPECT_GT(fast, 10);
    car->throttle = 0;
    car->brake = 1;
    int steps = 0;
    while (body->velocity.z > 0.05f && steps < 250) Step(car), ++steps;
    EXPECT_LT(steps, 250);
    // Grip 1.2 g at best: no shorter than v / (1.2 g).
    EXPECT_GE(steps * 0.04f, fast / (1.2f * 9.80665f) * 0.9f);
}
