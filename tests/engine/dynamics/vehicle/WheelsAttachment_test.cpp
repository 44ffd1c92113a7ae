// The wheels attachment: the car it makes at bind, the wheel layout from named lumps, the rig
// values it publishes each step, its state record, its modules and its end.
#include "WheelsTestRig.h"
#include "engine/dynamics/vehicle/GraphicalWheels.h"
#include "engine/dynamics/vehicle/WheelModules.h"

#include <cmath>
#include <cstring>
#include <string>

namespace {

using WheelsRig = WheelsRigFixture;

TEST_F(WheelsRig, BindingMakesACarWithTheDefaultLayoutAndTheRigValues)
{
    auto* a = AttachClass<qvDynWheelsAttachment>("DynamicsWheels", "");
    ASSERT_NE(a, nullptr);
    PhysicsCar* car = a->Car();
    ASSERT_NE(car, nullptr);
    EXPECT_EQ(qv_CarList_Head(), car);
    EXPECT_EQ(car->lump, lumps[0].AsLump());
    EXPECT_EQ(car->options & (QV_CAR_ANALOG_THROTTLE | QV_CAR_INSTANT_BRAKES), QV_CAR_ANALOG_THROTTLE | QV_CAR_INSTANT_BRAKES);
    const qvV3 mounts[4] = {{-0.6f, 0.2f, 1.5f}, {0.6f, 0.2f, 1.5f}, {-0.6f, 0.2f, -1.5f}, {0.6f, 0.2f, -1.5f}};
    for (int k = 0; k < 4; ++k) {
        EXPECT_FLOAT_EQ(car->mounts[k].x, mounts[k].x) << k;
        EXPECT_FLOAT_EQ(car->mounts[k].y, mounts[k].y) << k;
        EXPECT_FLOAT_EQ(car->mounts[k].z, mounts[k].z) << k;
    }
    EXPECT_EQ(car->handling->dirty, 1);
    // The input values are looked up only: this attachment never makes them.
    for (const char* name : {"THROTTLE", "LEFT", "RIGHT", "BRAKE"}) EXPECT_EQ(rig->FindFloat(name), nullptr) << name;
    for (const char* name : {"HAND_BRAKE", "ANALOG_STEERING", "WHEEL_OFFSET_FL", "WHEEL_ROTATION_RR", "STEER_ANGLE",
                             "WIND_SPEED", "TRANSMISSION_SPEED", "ENGINE_REVS", "ENGINE_LOAD", "GEAR",
                             "NUM_WHEELS_ON_GROUND"})
        EXPECT_NE(rig->FindFloat(name), nullptr) << name;
}

TEST_F(WheelsRig, WheelNamesLayTheWheelsOutFromTheirLumps)
{
    AddLump("wfl", {-0.8f, 0.3f, 1.4f});
    AddLump("wfr", {0.8f, 0.3f, 1.4f});
    QV::Lump* axle = AddLump("axle", {0, 0, -1.3f});
    AddLump("wrl", {-0.75f, 0.35f, 0}, axle); // carried through the axle's matrix
    struct Case {
        const char* text;
        qvV3 expected[4];
    } cases[] = {
        // All four found: each mount at its lump's centre, at the rest offset's height.
        {"wheel_names wfl, wfr, wrl wfr", {{-0.8f, 0.2f, 1.4f}, {0.8f, 0.2f, 1.4f}, {-0.75f, 0.2f, -1.3f}, {0.8f, 0.2f, 1.4f}}},
        // A name that finds no lump leaves that wheel at the default.
        {"wheel_names wfl\twfr,nothing,wrl", {{-0.8f, 0.2f, 1.4f}, {0.8f, 0.2f, 1.4f}, {-0.6f, 0.2f, -1.5f}, {-0.75f, 0.2f, -1.3f}}},
        // Three names keep the default layout.
        {"wheel_names wfl wfr wrl", {{-0.6f, 0.2f, 1.5f}, {0.6f, 0.2f, 1.5f}, {-0.6f, 0.2f, -1.5f}, {0.6f, 0.2f, -1.5f}}},
    };
    for (const Case& c : cases) {
        auto* a = AttachClass<qvDynWheelsAttachment>("DynamicsWheels", c.text);
        ASSERT_NE(a, nullptr);
        ASSERT_NE(a->Car(), nullptr);
        for (int k = 0; k < 4; ++k) {
            EXPECT_NEAR(a->Car()->mounts[k].x, c.expected[k].x, 1e-6f) << c.text << " wheel " << k;
            EXPECT_NEAR(a->Car()->mounts[k].y, c.expected[k].y, 1e-6f) << c.text << " wheel " << k;
            EXPECT_NEAR(a->Car()->mounts[k].z, c.expected[k].z, 1e-6f) << c.text << " wheel " << k;
        }
        // Wheel lumps without bounds give no width: the tyre keeps its own.
        EXPECT_FLOAT_EQ(a->Car()->tyreHalfWidth, 0.1f);
        delete a; // detaches itself and takes its car out of the list
        EXPECT_EQ(qv_CarList_Head(), nullptr);
    }
}

TEST_F(WheelsRig, RotationsWrapIntoAFullTurnAndTheLoadIsClamped)
{
    const struct {
        float degrees, spin, expected;
    } turns[] = {
        {0, 0, 0},
        {10, 1, 10 + 57.29578f * 0.04f},
        {359, 1, 359 + 57.29578f * 0.04f - 360},
        {0, -1, 360 - 57.29578f * 0.04f}, // backwards from 0: just below 360
        {0, -1e-7f, 0},                   // a turn too small to leave 0 does not round up to 360
        {720, 0, 0},
    };
    for (const auto& t : turns) {
        const float r = qv_Wheels_NextRotation(t.degrees, t.spin);
        EXPECT_NEAR(r, t.expected, 1e-3f) << t.degrees << " " << t.spin;
        EXPECT_GE(r, 0.0f);
        EXPECT_LT(r, 360.0f);
    }
    auto* a = AttachClass<qvDynWheelsAttachment>("DynamicsWheels", "");
    PhysicsCar* car = a->Car();
    const struct {
        float reaction, reaction2, handbrake;
        int gear;
        float expected;
    } loads[] = {
        {0.25f, 600, 0, 2, 0.35f}, {3, 0, 0, 1, 1}, {-3, 0, 0, 1, -1}, {0.5f, 0, 0, -1, -0.5f}, {-4, 0, 0, -1, 1}, {0.5f, 0, 1, 3, 0}, // the handbrake on: no load
    };
    for (const auto& l : loads) {
        car->driveReaction = l.reaction;
        car->driveReaction2 = l.reaction2;
        car->handbrake = l.handbrake;
        car->engine->gear = l.gear;
        EXPECT_FLOAT_EQ(qv_Wheels_EngineLoad(car), l.expected) << l.reaction << " gear " << l.gear;
    }
}

TEST_F(WheelsRig, StepsPublishTheCarStateAsRigValues)
{
    auto* a = AttachClass<qvDynWheelsAttachment>("DynamicsWheels", "");
    PhysicsCar* car = a->Car();
    ASSERT_NE(car, nullptr);
    for (int i = 0; i < 25; ++i) Step(); // settle on the floor
    EXPECT_EQ(IntValue("NUM_WHEELS_ON_GROUND"), 4);
    for (int k = 0; k < 4; ++k) {
        const float expected = std::max(car->restOffset - car->probe[k], -car->give[k]);
        EXPECT_FLOAT_EQ(Value(k == 0 ? "WHEEL_OFFSET_FL" : k == 1 ? "WHEEL_OFFSET_FR"
                                                       : k == 2   ? "WHEEL_OFFSET_RL"
                                                                  : "WHEEL_OFFSET_RR"),
                        expected);
        EXPECT_LT(std::fabs(expected), 0.2f); // the suspension carries the car near its rest
    }
    EXPECT_NEAR(Value("ENGINE_REVS"), car->engine->rpm / car->engine->maxRevs, 1e-6f);
    // Full throttle: the car drives off, its wheels turn forwards and the values follow.
    car->throttle = 1;
    const float start = Value("WHEEL_ROTATION_FL");
    float turned = 0, last = start;
    for (int i = 0; i < 50; ++i) {
        Step();
        const float now = Value("WHEEL_ROTATION_FL");
        turned += std::fmod(now - last + 360.0f, 360.0f);
        last = now;
        EXPECT_GE(now, 0.0f);
        EXPECT_LT(now, 360.0f);
    }
    const float speed = qv_V3_Length(body->velocity);
    EXPECT_GT(speed, 3.0f);
    EXPECT_NEAR(Value("WIND_SPEED"), speed * 3600.0f / 1600.0f, 1e-3f);
    EXPECT_EQ(IntValue("GEAR"), car->engine->gear);
    EXPECT_GE(IntValue("GEAR"), 1);
    EXPECT_FLOAT_EQ(Value("TRANSMISSION_SPEED"), car->shaftSpeed);
    EXPECT_GT(Value("ENGINE_REVS"), 0.0f);
    EXPECT_LE(Value("ENGINE_REVS"), 1.0f);
    EXPECT_GT(Value("ENGINE_LOAD"), 0.0f);
    // Over the run the wheel turned forwards by its spin, at least as far as the car went (the
    // driven wheels slip while pulling away, and the front ones share their spin).
    const float travelled = std::fabs(lumps[0].matrix.P.z), rolled = turned * 0.017453292f * car->wheelRadius;
    EXPECT_GT(rolled, 0.95f * travelled);
    EXPECT_LT(rolled, 1.5f * travelled);
    EXPECT_NEAR(Value("WHEEL_ROTATION_FL"), std::fmod(start + turned, 360.0f), 1e-2f);
    // Throttle input keeps the car from counting towards sleep.
    EXPECT_EQ(car->sleepCounter, 0);
}

TEST_F(WheelsRig, ARigThatPublishesTheInputsDrivesItsCar)
{
    float* throttle = rig->FindOrAddFloat("THROTTLE", 0);
    float* right = rig->FindOrAddFloat("RIGHT", 0);
    auto* a = AttachClass<qvDynWheelsAttachment>("DynamicsWheels", "");
    PhysicsCar* car = a->Car();
    for (int i = 0; i < 10; ++i) Step();
    EXPECT_NEAR(body->velocity.z, 0, 0.05f);
    *throttle = 1;
    *right = 1;
    for (int i = 0; i < 40; ++i) Step();
    EXPECT_EQ(car->throttle, 1);
    EXPECT_EQ(car->steerRight, 1);
    EXPECT_GT(body->velocity.z, 2);
    EXPECT_GT(car->curvature, 0); // steering right
    *rig->FindOrAddFloat("HAND_BRAKE", 0) = 1;
    *throttle = 0;
    Step();
    EXPECT_NE(car->handbrake, 0);
    *rig->FindOrAddFloat("HAND_BRAKE", 0) = 0;
    Step();
    EXPECT_EQ(car->handbrake, 0);
}

TEST_F(WheelsRig, TheStateRecordCarriesGearRevsAndWheelsOnGround)
{
    auto* a = AttachClass<qvDynWheelsAttachment>("DynamicsWheels", "");
    PhysicsCar* car = a->Car();
    ASSERT_EQ(a->StateSize(), 4);
    const struct {
        int gear;
        float rpm;
        int wheels;
    } cases[] = {{3, 4567, 4}, {-1, 1200, 3}, {0, 0, 0}, {5, 12000, 2}}; // revs beyond the range are clamped
    for (const auto& c : cases) {
        car->engine->gear = c.gear;
        car->engine->rpm = c.rpm;
        car->wheelsOnGround = c.wheels;
        uint8_t record[4] = {0xAA, 0xAA, 0xAA, 0xAA};
        a->WriteState(record);
        EXPECT_EQ(record[2], 0xAA); // not written
        car->engine->gear = 7;
        car->engine->rpm = 1;
        car->wheelsOnGround = 1;
        a->ReadState(record);
        EXPECT_EQ(car->engine->gear, c.gear);
        EXPECT_NEAR(car->engine->rpm, std::min(c.rpm, 10000.0f), 10000.0f / 126 / 2 + 1e-3f);
        EXPECT_EQ(car->wheelsOnGround, c.wheels);
    }
}

// A module that counts what the attachment asks of it.
struct CountingModule : qvIDynWheelsModule {
    void Configure(const char*) override {}
    ~CountingModule() override { ++*destroyed; }
    void UpdateWheels(PhysicsCar* car) override { updated.push_back(car); }
    void AttachToCar(PhysicsCar* car) override { attached.push_back(car); }
    void ResetWheels() override { ++resets; }
    std::vector<PhysicsCar*> updated, attached;
    int resets = 0;
    int* destroyed = nullptr;
};

TEST_F(WheelsRig, ModulesAreAttachedUpdatedResetAndDestroyedWithTheAttachment)
{
    int destroyed = 0;
    auto* a = AttachClass<qvDynWheelsAttachment>("DynamicsWheels", "");
    auto m = std::make_unique<CountingModule>();
    m->destroyed = &destroyed;
    CountingModule* module = m.get();
    a->AddModule(std::move(m));
    ASSERT_EQ(module->attached.size(), 1u);
    EXPECT_EQ(module->attached[0], a->Car());
    a->FrameUpdate();
    a->FrameUpdate();
    a->Reset();
    EXPECT_EQ(module->updated.size(), 2u);
    EXPECT_EQ(module->resets, 1);
    // Unknown names and classes that are no wheel module are refused.
    EXPECT_FALSE(a->AddModuleByName(registry, "NoSuchModule", ""));
    EXPECT_FALSE(a->AddModuleByName(registry, "SimpleGraphicsWheels", ""));
    EXPECT_TRUE(a->AddModuleByName(registry, "SkidNoise", ""));
    EXPECT_EQ(a->Modules().size(), 2u);
    DropRig();
    EXPECT_EQ(destroyed, 1);
    EXPECT_EQ(qv_CarList_Head(), nullptr);
}

// A module made by name: its calls are counted across instances.
struct NamedModule : qvIDynWheelsModule {
    static inline int updates = 0, resets = 0, attaches = 0;
    static inline std::string configured;
    void Configure(const char* text) override { configured = text ? text : ""; }
    void UpdateWheels(PhysicsCar*) override { ++updates; }
    void AttachToCar(PhysicsCar*) override { ++attaches; }
    void ResetWheels() override { ++resets; }
};

// Modules named in the parameter text are made and configured from it (an unknown name is left
// out); the rig chain's frame pass updates them and placing the rig resets them.
TEST_F(WheelsRig, ModulesNamedInTheTextRunWithTheFramesAndResetWhenTheRigIsPlaced)
{
    registry.Register<NamedModule>("CountingModule");
    NamedModule::updates = NamedModule::resets = NamedModule::attaches = 0;
    const char* text = "DynamicsWheels\nwheel_modules CountingModule, NoSuchModule, CountingModule\n";
    auto* a = AttachClass<qvDynWheelsAttachment>("DynamicsWheels", text);
    ASSERT_NE(a, nullptr);
    ASSERT_EQ(a->Modules().size(), 2u);
    EXPECT_EQ(NamedModule::attaches, 2);
    EXPECT_NE(NamedModule::configured.find("wheel_modules"), std::string::npos);
    rig->OnActivate(body);
    ASSERT_TRUE(rig->Chained());
    qvDynRig::FrameUpdateAll();
    qvDynRig::FrameUpdateAll();
    EXPECT_EQ(NamedModule::updates, 4);
    EXPECT_EQ(NamedModule::resets, 0);
    rig->SetPlacement(10, 0.45f, 0, 90);
    EXPECT_EQ(NamedModule::resets, 2);
    rig->OnRemove(body);
    qvDynRig::FrameUpdateAll();
    EXPECT_EQ(NamedModule::updates, 4) << "off the chain";
}

TEST_F(WheelsRig, TheVehicleClassesAreRegisteredByName)
{
    for (const char* name : {"DynamicsWheels", "SimpleGraphicsWheels", "GraphicsWheelsWithHubs", "SkidNoise", "TyreSmoke"})
        EXPECT_TRUE(registry.Has(name)) << name;
    qvDynRigAttachment* made = nullptr;
    ASSERT_TRUE(registry.CreateAs("GraphicsWheelsWithHubs", &made, ""));
    EXPECT_NE(dynamic_cast<qvDynGraphicalWheelsWithHubs*>(made), nullptr);
    delete made;
}

} // namespace
