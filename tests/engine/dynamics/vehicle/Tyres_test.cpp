// Support models, tyre curves and steering on a car standing on hand-built faces.
#include "CarTestRig.h"
#include "engine/dynamics/vehicle/HandlingCommands.h"

#include <string>

using Tyres = CarFixture;

TEST(TyreCurve, MeetsTheMaximumAtThePeakAndRisesBelowIt)
{
    struct Case {
        float slip, peak, shape, normaliser, expected;
    } cases[] = {
        {0.2f, 0.2f, 5.5f, 0.9976063f, 1},     // exactly at the peak: the maximum
        {0.5f, 0.2f, 5.5f, 0.9976063f, 1},     // beyond it
        {-0.3f, 0.2f, 5.5f, 0.9976063f, -1},   // signed
        {0.105f, 0.105f, 2.4f, 0.9174845f, 1}, // the lateral curve at its peak
        {0, 0.2f, 5.5f, 0.9976063f, 0},
    };
    for (const Case& c : cases)
        EXPECT_NEAR(qv_Tyre_Curve(c.slip, c.peak, c.shape, c.normaliser), c.expected, 2e-5f) << c.slip;
    // Monotonic below the peak.
    float last = 0;
    for (int i = 1; i <= 20; ++i) {
        const float f = qv_Tyre_Curve(0.01f * i, 0.2f, 5.5f, 0.9976063f);
        EXPECT_GT(f, last);
        last = f;
    }
}

TEST_F(Tyres, SpringSupportLoadsFollowCompressionAndSpeed)
{
    UseFaces(FlatFloor());
    PhysicsCar* car = MakeCar(0);
    car->options |= QV_CAR_SPRINGS;
    qv_Car_Prepare(car);
    // (probe, previous probe) -> load of wheel 0.
    const float rate = car->springRate[0], damper = car->damperRate[0], ext = car->maxExtension[0];
    struct Case {
        float probe, previous, load;
        int onGround;
    } cases[] = {
        {ext - car->give[0], ext - car->give[0], rate * car->give[0], 4},
        {ext - 0.1f, ext - 0.05f, 0.1f * rate + (0.05f / 0.04f) * damper, 4},
        {ext, ext, 0, 0},
        {ext + 0.5f, ext, 0, 0},
        {ext - 0.01f, ext - 0.1f, 0, 0}, // extending fast: the damper takes the load away
    };
    for (const Case& c : cases) {
        for (int i = 0; i < 4; ++i) car->probe[i] = c.probe, car->previousProbe[i] = c.previous;
        qv_Car_SupportSprings(car);
        EXPECT_NEAR(car->load[0], c.load, 1e-2f * std::max(1.0f, c.load)) << c.probe;
        EXPECT_EQ(car->wheelsOnGround, c.onGround) << c.probe;
        EXPECT_LE(car->probe[0], ext);
    }
}

TEST_F(Tyres, ADownwardTwoSidedFaceSupportsAsIfItFacedUp)
{
    // The floor's triangles wound the other way: their normals point down.
    std::vector<qvDynFace> f = FlatFloor();
    for (qvDynFace& face : f) {
        std::swap(face.p[1], face.p[2]);
        face.n = qvV3{-face.n.x, -face.n.y, -face.n.z};
        face.offset = -face.offset;
        face.flags |= QV_FACE_DOUBLE_SIDED;
    }
    UseFaces(f);
    PhysicsCar* car = MakeCar(0.02f);
    for (int i = 0; i < 100; ++i) Step(car);
    EXPECT_EQ(car->wheelsOnGround, 4);
    EXPECT_NEAR(Placement().P.y, 0, 0.03f);
    // Without the two-sided flag the probes pass through and the car falls.
    for (qvDynFace& face : faces) face.flags = 0;
    body->velocity = {};
    for (int i = 0; i < 10; ++i) Step(car);
    EXPECT_LT(Placement().P.y, -0.2f);
}

TEST_F(Tyres, NoLateralOptionLetsTheCarSlideSideways)
{
    UseFaces(FlatFloor(0, 500));
    for (const bool noLateral : {false, true}) {
        PhysicsCar* car = MakeCar(0);
        if (noLateral) car->options |= QV_CAR_NO_LATERAL;
        for (int i = 0; i < 20; ++i) Step(car);
        body->velocity = {3, 0, 10};
        for (int i = 0; i < 10; ++i) Step(car);
        if (noLateral)
            EXPECT_GT(body->velocity.x, 2.5f);
        else
            EXPECT_LT(std::fabs(body->velocity.x), 0.5f);
        qv_Car_Destroy(car);
        body->velocity = {};
        body->angularVelocity = {};
    }
}

TEST_F(Tyres, AWheelSpunAtRestPushesWithStaticGrip)
{
    UseFaces(FlatFloor());
    PhysicsCar* car = MakeCar(0);
    for (int i = 0; i < 20; ++i) Step(car);
    body->velocity = {};
    body->localVelocity = {};
    for (float& s : car->spin) s = 2; // 0.6 m/s at the tread, the body still
    car->shaftSpeed = 2;
    qv_Car_TractionLimits(car);
    qv_Car_TyresDefault(car);
    // The tyres pull the body forward, and the wheels slow down towards it.
    // Four wheels of 0.45 kg m^2 at 2 rad/s hold 12 N s at the tread: at most 0.0096 m/s.
    EXPECT_GT(body->localVelocity.z, 0.005f);
    EXPECT_LT(body->localVelocity.z, 0.0097f);
    EXPECT_LT(car->spin[0], 2);
}

// The default model leaves the step's tyre state for its readers (skid measure, tyre graph,
// castor): below 0.5 m/s the exact lateral solve gives the slip ratios and the slippage shown
// (x 25); above, the wheels' lateral slips, slip velocities, lateral speeds and forces of the step's end.
TEST_F(Tyres, TheDefaultModelLeavesTheStepsTyreState)
{
    UseFaces(FlatFloor());
    PhysicsCar* car = MakeCar(0);
    for (int i = 0; i < 20; ++i) Step(car);
    struct Case {
        const char* what;
        qvV3 velocity;
        bool lowSpeed;
    };
    const Case cases[] = {
        {"creeping sideways", {0.3f, 0, 0.2f}, true},
        {"driving with a drift", {1.0f, 0, 12}, false},
    };
    for (const Case& c : cases) {
        body->localVelocity = c.velocity;
        body->angularVelocity = {};
        for (float& s : car->spin) s = c.velocity.z / car->wheelRadius;
        qv_Car_TractionLimits(car);
        qv_Car_TyresDefault(car);
        for (int i = 0; i < 4; ++i) {
            EXPECT_NE(car->lateralSpeed[i], 0) << c.what << " " << i;
            EXPECT_NE(car->lateralSlip[i], 0) << c.what << " " << i;
            // The lateral slip at the start: minus the lateral over the longitudinal speed.
            // (The settled car's contact planes tilt its wheels' directions a little.)
            EXPECT_NEAR(car->startSlip[i], c.velocity.x / c.velocity.z, 0.1f * c.velocity.x / c.velocity.z)
                << c.what << " " << i;
            if (c.lowSpeed) {
                EXPECT_FLOAT_EQ(car->slippage[i], car->lateralSlip[i] * 25) << c.what << " " << i;
            } else {
                EXPECT_EQ(car->slippage[i], 0) << c.what << " " << i;
                EXPECT_NE(car->longForce[i], 0) << c.what << " " << i;
            }
        }
    }
}

TEST_F(Tyres, SteeringCentresAtOnceWithoutACentreMultiplier)
{
    UseFaces(FlatFloor());
    PhysicsCar* car = MakeCar(0);
    qv_Car_ApplyHandling(car, car->handling);
    car->curvature = 0.1f;
    car->handling->rows[HR_SteerCentreMultiplier].f = 0;
    car->steerLeft = 1;
    qv_Car_SteerDigital(car);
    EXPECT_EQ(car->curvature, 0);
    // Held, the key steers on at the steer speed, no further than the maximum.
    for (int i = 0; i < 2000; ++i) qv_Car_SteerDigital(car);
    EXPECT_FLOAT_EQ(car->curvature, -car->maxCurvature);
    car->steerLeft = 0;
    qv_Car_SteerDigital(car);
    EXPECT_NEAR(car->curvature, -car->maxCurvature + 0.0125f, 1e-6f);
}

TEST_F(Tyres, AnalogSteeringShapes)
{
    UseFaces(FlatFloor());
    PhysicsCar* car = MakeCar(0);
    qv_Car_ApplyHandling(car, car->handling);
    car->options |= QV_CAR_ANALOG_STEERING;
    struct Case {
        float quadratic, x, expected;
    } cases[] = {{1, 0.5f, 0.25f}, {0, 0.5f, 0.5f}, {2, 0.5f, 0.0625f}, {1, -0.5f, -0.25f}, {2, -1, -1}, {0.5f, 0.5f, 0.375f}};
    for (const Case& c : cases) {
        car->handling->rows[HR_AnalogQuadratic].f = c.quadratic;
        car->steerRight = c.x > 0 ? c.x : 0;
        car->steerLeft = c.x < 0 ? -c.x : 0;
        qv_Car_DriverInput(car);
        EXPECT_NEAR(car->curvature, car->maxCurvature * c.expected, 1e-6f) << c.quadratic << " " << c.x;
    }
}

TEST_F(Tyres, ASteeredCarTurnsTowardsTheKey)
{
    UseFaces(FlatFloor(0, 2000));
    PhysicsCar* car = MakeCar(0);
    car->throttle = 1;
    for (int i = 0; i < 50; ++i) Step(car);
    car->steerRight = 1;
    for (int i = 0; i < 50; ++i) Step(car);
    // Positive curvature turns the front wheels' lateral towards +z: the car heads to -x.
    EXPECT_GT(car->curvature, 0);
    EXPECT_GT(std::fabs(Placement().P.x), 1);
    EXPECT_NEAR(Placement().Y.y, 1, 0.05f); // still upright
}

TEST_F(Tyres, LimitedSlipLocksPastItsThresholdAndOpensBelow)
{
    PhysicsCar* car = MakeCar(0);
    qv_Car_ApplyHandling(car, car->handling);
    struct Case {
        float threshold, left, right;
        int8_t lockBefore;
        int8_t lockAfter;
        float leftAfter;
    } cases[] = {
        {10, 0, 12, 0, 1, 6},  // past the threshold: locked, spins at their mean
        {10, 12, 0, 0, -1, 6}, // the other way
        {10, 0, 8, 0, 0, 0},   // below it: open
        {10, 0, 8, 1, 1, 4},   // already locked the same way, past what the yaw explains (0)
        {0, 0, 50, 1, 1, 0},   // no threshold: never touched
        {-1, 0, 50, 0, 0, 0},
    };
    for (const Case& c : cases) {
        car->lsdFront = c.threshold;
        car->lsdRear = car->lsdMid = 0;
        car->lockFront = c.lockBefore;
        car->spin[0] = c.left, car->spin[1] = c.right;
        body->angularVelocity = {};
        qv_Car_LimitedSlip(car);
        EXPECT_EQ(car->lockFront, c.lockAfter) << c.threshold << " " << c.left << " " << c.right;
        EXPECT_FLOAT_EQ(car->spin[0], c.leftAfter);
    }
    // The mid differential evens the axles' sums and keeps the total.
    car->lsdMid = 5;
    car->lockMid = 0;
    car->spin[0] = car->spin[1] = 0;
    car->spin[2] = car->spin[3] = 10;
    qv_Car_LimitedSlip(car);
    EXPECT_EQ(car->lockMid, 1);
    EXPECT_FLOAT_EQ(car->spin[0] + car->spin[1], car->spin[2] + car->spin[3]);
    EXPECT_FLOAT_EQ(car->spin[0] + car->spin[1] + car->spin[2] + car->spin[3], 20);
}

TEST_F(Tyres, DownForceGrowsWithSpeedAndSettlesTheCar)
{
    UseFaces(FlatFloor(0, 5000));
    float heights[2];
    for (int run = 0; run < 2; ++run) {
        PhysicsCar* car = MakeCar(0);
        car->handling->rows[HR_FrontDownForce].f = car->handling->rows[HR_RearDownForce].f = run == 0 ? 0.0f : 2000.0f;
        for (int i = 0; i < 25; ++i) Step(car);
        body->velocity = {0, 0, 30};
        car->keepAwake = 1;
        float sum = 0;
        for (int i = 0; i < 50; ++i) {
            Step(car);
            sum += Placement().P.y;
        }
        heights[run] = sum / 50;
        qv_Car_Destroy(car);
        body->velocity = {};
        body->angularVelocity = {};
        Placement() = qv_M34_Identity();
    }
    EXPECT_LT(heights[1], heights[0] - 0.001f); // pressed lower on its springs
}

// Rolling without sliding on a circle of curvature 0.05: the castor target is that curvature,
// and a car running straight centres its steering.
TEST_F(Tyres, CastorFollowsTheWheelsPath)
{
    PhysicsCar* car = MakeCar(0);
    qv_Car_ApplyHandling(car, car->handling);
    for (int i = 0; i < 4; ++i) car->probe[i] = 0.2f, car->contactNormal[i] = {0, 1, 0};
    const float yaw = 0.5f, speed = 10;
    body->angularVelocity = {0, yaw, 0};
    body->localVelocity = {yaw * 2, 0, speed}; // the rear axle (z = -2) does not slide
    EXPECT_NEAR(qv_Car_CastorTarget(car), yaw / speed, 1e-3f);
    body->angularVelocity = {0, -yaw, 0};
    body->localVelocity = {-yaw * 2, 0, speed};
    EXPECT_NEAR(qv_Car_CastorTarget(car), -yaw / speed, 1e-3f);
    // Airborne front wheels: the curvature stands.
    car->curvature = 0.07f;
    car->probe[0] = car->probe[1] = 1;
    EXPECT_FLOAT_EQ(qv_Car_CastorTarget(car), 0.07f);

    // Straight ahead with the wheels turned: no key, and the steering comes back to the centre.
    for (int i = 0; i < 4; ++i) car->probe[i] = 0.2f;
    body->angularVelocity = {};
    body->localVelocity = {0, 0, speed};
    car->curvature = 0.1f;
    for (int i = 0; i < 40; ++i) qv_Car_SteerDigital(car);
    EXPECT_NEAR(car->curvature, 0, 1e-6f);
    // The rate fades while the front tyres slide.
    const float gripping = qv_Car_CastorRate(car);
    car->lateralSlip[0] = car->lateralSlip[1] = 5 * car->criticalTan[0];
    EXPECT_GT(gripping, 0);
    EXPECT_EQ(qv_Car_CastorRate(car), 0);
}

// Each support model holds a car at rest on the floor; the exact solver drops a wheel that would
// have to pull.
TEST_F(Tyres, EverySupportModelHoldsTheCarUp)
{
    UseFaces(FlatFloor());
    for (const uint32_t option : {0u, uint32_t(QV_CAR_SPRINGS), uint32_t(QV_CAR_EXACT_SUPPORT)}) {
        PhysicsCar* car = MakeCar(0.02f);
        car->options |= option;
        for (int i = 0; i < 100; ++i) Step(car);
        // Four contacts on a rigid body leave the exact solver one redundant row: it may carry
        // the car on three.
        EXPECT_GE(car->wheelsOnGround, option == QV_CAR_EXACT_SUPPORT ? 3 : 4) << option;
        EXPECT_NEAR(Placement().P.y, 0, 0.03f) << option;
        EXPECT_NEAR(Placement().Y.y, 1, 1e-3f) << option;
        qv_Car_Destroy(car);
        body->velocity = {};
        body->angularVelocity = {};
        Placement() = qv_M34_Identity();
    }
    // Exact support with the body rising fast: every wheel would pull, so none carries a load.
    PhysicsCar* car = MakeCar(0);
    car->options |= QV_CAR_EXACT_SUPPORT;
    qv_Car_Prepare(car);
    body->localVelocity = {0, 3, 0};
    qv_Car_SupportExact(car);
    for (int i = 0; i < 4; ++i) EXPECT_EQ(car->load[i], 0);
    EXPECT_EQ(car->wheelsOnGround, 0);
}

// Stability control moves grip between the axles; any grip the setup file may give, down to one
// too small to divide by, keeps a car driven hard into a turn finite.
TEST_F(Tyres, AnyGripInRangeKeepsATurningCarFinite)
{
    UseFaces(FlatFloor(0, 20000));
    for (const char* line : {"RearGrip 0", "RearGrip 1e-40", "FrontGrip 1e-40", "RearGrip 1e-6", "FrontGrip 10", "RearGrip 10"}) {
        body->velocity = body->angularVelocity = qvV3{};
        PhysicsCar* car = MakeCar(0.0f);
        // The car's whole setup as a file writes it, then the one line.
        std::string text = "carhandling on\n";
        const qvHandlingParameter* table = qv_Handling_Table();
        for (int row = 0; row < QV_HANDLING_ROWS; ++row)
            if (table[row].kind == qvHandlingKind::Float) text += table[row].name + qv_CarCmd_RowText(car, row);
        text += qv_CarSetup_GearRatioLines(car->engine) + qv_CarSetup_TorqueLines(car->engine, 8000);
        qv_CarSetup_Read(lumps[0].AsLump(), text + line + "\n");
        car->throttle = 1;
        bool finite = true;
        for (int i = 0; i < 300 && finite; ++i) {
            car->steerLeft = i < 100 ? 0.3f : 1.0f;
            Step(car);
            finite = std::isfinite(body->velocity.x) && std::isfinite(body->velocity.z) && std::isfinite(Placement().P.y) &&
                     std::isfinite(car->engine->rpm);
        }
        EXPECT_TRUE(finite) << line;
        qv_Car_Destroy(car);
    }
}
