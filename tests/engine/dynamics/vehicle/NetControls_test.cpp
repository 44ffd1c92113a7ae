// The car control record: quantised fields, inputs applied back, the delta coding of inputs, and
// a re-simulation from the records after a rewind.
#include "engine/dynamics/vehicle/NetControls.h"

#include "CarTestRig.h"
#include "engine/dynamics/ClassFactory.h"
#include "engine/dynamics/NetStates.h"
#include "engine/dynamics/Startup.h"
#include "engine/dynamics/vehicle/VehicleClasses.h"
#include "engine/physics/PhysJoint.h"

#include <array>
#include <cstring>
#include <random>

using NetControls = CarFixture;
using Record = std::array<uint8_t, QV_CAR_CONTROL_SIZE>;

TEST_F(NetControls, StateFieldsRoundTripWithinOneQuantum)
{
    UseFaces(FlatFloor());
    PhysicsCar* car = MakeCar(0);
    qv_Car_ApplyHandling(car, car->handling);
    car->engine->w = 512.3f;
    car->shaftSpeed = -123.4f;
    const float spins[4] = {-600, 0.5f, 250, 599.9f};
    for (int i = 0; i < 4; ++i) car->spin[i] = spins[i], car->probe[i] = 0.05f * (i + 1);
    car->curvature = 0.3f * car->maxCurvature;
    car->driveState = 2;
    car->engine->gear = -1;
    car->lockFront = -1;
    car->lockRear = 1;
    car->slideFront = 3.5f;
    car->slideRear = -2;
    car->skidSteer = -1;
    car->clutchDown = 1;
    car->sleepCounter = 3;
    car->airTime = 77;
    car->engine->brakeTimer = 0.36f;
    car->startSlip[0] = -10000;
    car->leanState = 1.25f;
    car->oldTraction = 0.75f;
    Record r{};
    qv_CarControl_Write(car, r.data(), true);
    const PhysicsCar before = *car;
    const CarEngine engineBefore = *car->engine;
    car->engine->w = car->shaftSpeed = 0;
    ASSERT_EQ(qv_CarControl_Restore(r.data(), lumps[0].AsLump()), 0);
    const auto q = [](float lo, float hi) { return (hi - lo) / 65534 * 0.5f + 1e-4f; };
    EXPECT_NEAR(car->engine->w, engineBefore.w, q(0, 2000));
    EXPECT_NEAR(car->shaftSpeed, before.shaftSpeed, q(-600, 600));
    for (int i = 0; i < 4; ++i) {
        EXPECT_NEAR(car->spin[i], spins[i], q(-600, 600));
        EXPECT_NEAR(car->probe[i], 0.05f * (i + 1), q(0, 0.2f + car->give[i]));
        EXPECT_FLOAT_EQ(car->maxExtension[i], car->mounts[i].y + car->give[i]);
    }
    EXPECT_NEAR(car->curvature, before.curvature, 2 * car->maxCurvature / 65534);
    EXPECT_EQ(car->driveState, 2);
    EXPECT_EQ(car->engine->gear, -1);
    EXPECT_EQ(car->lockFront, -1);
    EXPECT_EQ(car->lockRear, 1);
    EXPECT_EQ(car->slideFront, 1);
    EXPECT_EQ(car->slideRear, -1);
    EXPECT_EQ(car->skidSteer, -1);
    EXPECT_EQ(car->clutchDown, 1);
    EXPECT_EQ(car->sleepCounter, 3);
    EXPECT_EQ(car->airTime, 77);
    EXPECT_EQ(car->engine->brakeTimer, 0.36f);
    EXPECT_EQ(car->startSlip[0], -10000);
    EXPECT_NEAR(car->leanState, 1.25f, q(-3, 3));
    EXPECT_NEAR(car->oldTraction, 0.75f, q(0, 1));
    EXPECT_EQ(qv_CarControl_Restore(r.data(), lumps[1].AsLump()), 1); // no car there

    // A car that stepped this frame records only its inputs.
    Record inputsOnly{};
    car->steppedThisFrame = 1;
    car->throttle = 1;
    qv_CarControl_Write(car, inputsOnly.data(), true);
    EXPECT_EQ(inputsOnly[20], 254);
    EXPECT_EQ(inputsOnly[0] | inputsOnly[1] | inputsOnly[26] | inputsOnly[29], 0);
}

TEST_F(NetControls, InputsAreQuantisedAndAppliedBack)
{
    PhysicsCar* car = MakeCar(0);
    struct Case {
        uint32_t options;
        float throttle, brake, left, right, handbrake;
        float throttleOut, brakeOut, leftOut, rightOut, handbrakeOut;
    } cases[] = {
        {0, 0.5f, 0.25f, 0.3f, 0, 0, 127 / 254.0f, 32 / 126.0f, 1, 0, 0}, // digital: 0.3 steers fully
        {QV_CAR_ANALOG_STEERING, 1, 0, 0.3f, 0.7f, 5000, 1, 0, 76 / 254.0f, 178 / 254.0f, 1},
        {QV_CAR_SCALED_KEYS, 0, 1, 0, 1, 0, 0, 1, 0, 1, 0},
    };
    for (const Case& c : cases) {
        car->options = c.options;
        car->throttle = c.throttle, car->brake = c.brake, car->steerLeft = c.left, car->steerRight = c.right;
        car->handbrake = c.handbrake;
        Record r{};
        qv_CarControl_Write(car, r.data(), true);
        car->options = 0;
        car->throttle = car->brake = car->steerLeft = car->steerRight = car->handbrake = -1;
        ASSERT_EQ(qv_CarControl_ApplyInputs(r.data(), 0, lumps[0].AsLump()), 0);
        EXPECT_EQ(car->options, c.options);
        EXPECT_FLOAT_EQ(car->throttle, c.throttleOut);
        EXPECT_FLOAT_EQ(car->brake, c.brakeOut);
        EXPECT_FLOAT_EQ(car->steerLeft, c.leftOut);
        EXPECT_FLOAT_EQ(car->steerRight, c.rightOut);
        EXPECT_FLOAT_EQ(car->handbrake, c.handbrakeOut);
    }
    // The compact form: curvature from five bits, pedals from three.
    qv_Car_ApplyHandling(car, car->handling);
    car->options = QV_CAR_ANALOG_STEERING;
    Record r{};
    r[0] = 30 | 0x20 | 0x80;
    ASSERT_EQ(qv_CarControl_ApplyInputs(r.data(), 3, lumps[0].AsLump()), 0);
    EXPECT_FLOAT_EQ(car->curvature, car->maxCurvature);
    EXPECT_EQ(car->throttle, 1);
    EXPECT_EQ(car->brake, 0);
    EXPECT_EQ(car->handbrake, 1);
    EXPECT_FLOAT_EQ(car->steerRight, 1);
    EXPECT_EQ(car->steerLeft, 0);
    // While the network has state sources, they carry the inputs: the record's are not applied.
    struct Source : qvDynNetStateSource {
        int32_t LatestTime() override { return 0; }
        void BeginTick(int32_t) override {}
        void ApplyTick(int32_t) override {}
    } source;
    qv_DynNet_AddStateSource(&source);
    car->throttle = 0.25f;
    EXPECT_EQ(qv_CarControl_ApplyInputs(r.data(), 3, lumps[0].AsLump()), 0);
    EXPECT_EQ(car->throttle, 0.25f);
    qv_DynNet_RemoveStateSource(&source);
}

// Installing the vehicle library puts the cars' record functions into the state history: a car's
// slot then holds its control record written from the car.
TEST_F(NetControls, InstallingTheVehiclesGivesTheHistoryTheCarsRecords)
{
    qv_DynNet_SetControlHooks(nullptr);
    qv_Vehicle_InstallClasses();
    PhysicsCar* car = MakeCar(0);
    car->throttle = 1;
    qvPhysicsObject* body = qv_DynLump_Physics(lumps[0].AsLump());
    ASSERT_NE(body, nullptr);
    body->activity |= QV_NET_RECORDED;
    body->flags |= QV_NET_CARRIES_CONTROLS;
    qv_DynNet_ResetTicks();
    const int index = qv_DynNet_AddTick(400);
    qv_DynNet_StoreState(index, 400, body);
    qvDynNetSlot* slot = qv_DynNet_FindSlot(body, 400, 400);
    ASSERT_NE(slot, nullptr);
    const uint8_t* record = qv_DynNet_ControlRecord(body, slot);
    ASSERT_NE(record, nullptr);
    EXPECT_EQ(record[20], 254) << "full throttle";
    qv_DynNet_SetControlHooks(nullptr);
}

// The program's start: with the vehicles installed before the dynamics start (as the game's main
// does, ahead of the engine's start), the dynamics start-up registers every class the dynamics
// make by name.
TEST(VehicleStartup, TheDynamicsStartRegistersTheVehicleClassesWithItsOwn)
{
    qvClassRegistry registry;
    qvInstanceLibrary library;
    qv_Vehicle_InstallClasses();
    ASSERT_EQ(qv_Dyn_Startup(), 0);
    for (const char* name : {"qvDynBreakableReplace", "qvDynBreakableDisappear", "SimpleGraphicsWheels",
                             "GraphicsWheelsWithHubs", "SkidNoise", "TyreSmoke", "DynamicsWheels", "DynamicsEngineSound"}) {
        EXPECT_TRUE(registry.Has(name)) << name;
        qvIClassFactoryBase* made = nullptr;
        EXPECT_TRUE(registry.CreateAs(name, &made, "")) << name;
        EXPECT_NE(made, nullptr) << name;
        delete made;
    }
    // The wheels attachment is no body's delegate: made, found wanting, destroyed.
    qvIDynSimpleObjectDelegate* delegate = qv_Phys_NullDelegate();
    EXPECT_FALSE(registry.CreateAs("DynamicsWheels", &delegate, ""));
    EXPECT_EQ(delegate, nullptr);
    EXPECT_EQ(qv_Dyn_Shutdown(), 0);
    qv_DynNet_SetControlHooks(nullptr);
    qv_Dyn_SetClassRegistrationHook(nullptr);
}

TEST(CarControlCoding, EightTicksOfFullThrottleCostNineteenBits)
{
    std::array<Record, 8> recs{};
    for (Record& r : recs) r[20] = 254;
    const uint8_t* in[8];
    for (int i = 0; i < 8; ++i) in[i] = recs[size_t(i)].data();
    uint8_t bits[16];
    EXPECT_EQ(qv_CarControl_EncodeInputs(in, 8, bits, sizeof bits), 19);
}

TEST(CarControlCoding, RandomInputsDecodeToTheSameRecords)
{
    std::mt19937 rng(11);
    for (int trial = 0; trial < 200; ++trial) {
        const int n = 1 + int(rng() % 25);
        std::vector<Record> recs(static_cast<size_t>(n)), back(static_cast<size_t>(n));
        for (int i = 0; i < n; ++i) {
            Record& r = recs[size_t(i)];
            const bool repeat = i > 0 && rng() % 3 == 0;
            if (repeat) {
                r = recs[size_t(i - 1)];
                continue;
            }
            const uint8_t mode = uint8_t(trial % 2 ? rng() % 16 : 8);
            const bool analog = mode & 0xC;
            const uint8_t choice[] = {0, 254, uint8_t(rng() % 255)};
            r[20] = choice[rng() % 3];
            r[21] = rng() % 4 == 0 ? uint8_t(rng() % 256) : 0; // with the handbrake bit too
            r[22] = analog ? choice[rng() % 3] : (rng() % 2 ? 254 : 0);
            r[23] = analog ? choice[rng() % 3] : (rng() % 2 ? 254 : 0);
            r[28] = uint8_t(mode << 2);
            r[30] = uint8_t(rng() % 4);
        }
        if (trial % 2 == 0)
            for (Record& r : recs) r[28] = 8 << 2; // one mode throughout
        std::vector<const uint8_t*> in;
        std::vector<uint8_t*> out;
        for (int i = 0; i < n; ++i) in.push_back(recs[size_t(i)].data()), out.push_back(back[size_t(i)].data());
        uint8_t bits[512];
        const int written = qv_CarControl_EncodeInputs(in.data(), n, bits, sizeof bits);
        ASSERT_GT(written, 0);
        int changed = -1;
        EXPECT_EQ(qv_CarControl_DecodeInputs(out.data(), n, bits, size_t((written + 7) / 8), &changed), written);
        for (int i = 0; i < n; ++i) {
            const Record& a = recs[size_t(i)];
            const Record& b = back[size_t(i)];
            EXPECT_EQ(a[20], b[20]);
            EXPECT_EQ(a[21], b[21]);
            EXPECT_EQ(a[22], b[22]);
            EXPECT_EQ(a[23], b[23]);
            EXPECT_EQ(a[28] & 0x3C, b[28] & 0x3C);
            EXPECT_EQ(a[30] & 3, b[30] & 3);
        }
        // Decoding again changes nothing; a cut stream reports the end.
        EXPECT_EQ(qv_CarControl_DecodeInputs(out.data(), n, bits, size_t((written + 7) / 8), &changed), written);
        EXPECT_EQ(changed, n);
        if (written > 8) {
            EXPECT_EQ(qv_CarControl_DecodeInputs(out.data(), n, bits, size_t(written / 8) - 1), -1);
        }
    }
    // A stream too small for the bits is refused.
    Record r{};
    r[20] = 100;
    const uint8_t* one[] = {r.data()};
    uint8_t tiny[1];
    EXPECT_EQ(qv_CarControl_EncodeInputs(one, 1, tiny, sizeof tiny), -1);
}

// Drive with recorded inputs, rewind to a tick and run again from its record and the body's
// placement and velocities: the car's state comes out the same byte for byte.
TEST_F(NetControls, AReSimulationFromTheRecordsGivesTheSameState)
{
    UseFaces(FlatFloor(0, 2000));
    PhysicsCar* car = MakeCar(0);
    for (int i = 0; i < 10; ++i) Step(car);
    struct Saved {
        Record control;
        qvM34 placement;
        qvV3 velocity, spin;
    };
    const auto save = [&](Saved& s) {
        qv_CarControl_Write(car, s.control.data(), true);
        s.placement = Placement();
        s.velocity = body->velocity;
        s.spin = body->angularVelocity;
    };
    const auto restore = [&](const Saved& s) {
        Placement() = s.placement;
        body->velocity = s.velocity;
        body->angularVelocity = s.spin;
        qv_CarControl_Restore(s.control.data(), lumps[0].AsLump());
        qv_CarControl_ApplyInputs(s.control.data(), 0, lumps[0].AsLump());
    };
    std::vector<Saved> ticks(60);
    std::vector<Record> after(60);
    for (int t = 0; t < 60; ++t) {
        car->throttle = t < 40 ? 1.0f : 0.0f;
        car->brake = t >= 45 ? 0.6f : 0.0f;
        car->steerRight = (t > 20 && t < 30) ? 1.0f : 0.0f;
        save(ticks[size_t(t)]);
        // The owner drives with the inputs it sends; at tick 15 it also takes a state from the
        // records (as a member does when a correction arrives), which the rewind will repeat.
        if (t == 15)
            restore(ticks[15]);
        else
            qv_CarControl_ApplyInputs(ticks[size_t(t)].control.data(), 0, lumps[0].AsLump());
        Step(car);
        qv_CarControl_Write(car, after[size_t(t)].data(), true);
    }
    // Rewind to tick 15 and re-run from the records.
    for (int t = 15; t < 60; ++t) {
        if (t == 15) restore(ticks[15]);
        else qv_CarControl_ApplyInputs(ticks[size_t(t)].control.data(), 0, lumps[0].AsLump());
        Step(car);
        Record r{};
        qv_CarControl_Write(car, r.data(), true);
        EXPECT_EQ(r, after[size_t(t)]) << "tick " << t;
    }
}
