// The car record, the car list, the handling block's application and the step on a floor.
#include "CarTestRig.h"
#include "engine/dynamics/Accessories.h"
#include "engine/dynamics/DynFace.h"
#include "engine/dynamics/Membership.h"
#include "engine/maths/Form.h"
#include "engine/scene/Model.h"

#include <cfloat>
#include <cstring>

using CarLife = CarFixture;

TEST_F(CarLife, ACarStartsWithItsDefaultsAndIsListedFirst)
{
    PhysicsCar* car = MakeCar(1);
    ASSERT_NE(car, nullptr);
    EXPECT_EQ(qv_CarList_Head(), car);
    EXPECT_EQ(qv_CarList_Find(lumps[0].AsLump()), car);
    EXPECT_FLOAT_EQ(car->restOffset, 0.2f);
    const qvV3 mounts[4] = {{-1, 0.2f, 2}, {1, 0.2f, 2}, {-1, 0.2f, -2}, {1, 0.2f, -2}};
    for (int i = 0; i < 4; ++i) {
        EXPECT_FLOAT_EQ(car->mounts[i].x, mounts[i].x);
        EXPECT_FLOAT_EQ(car->mounts[i].y, mounts[i].y);
        EXPECT_FLOAT_EQ(car->mounts[i].z, mounts[i].z);
        EXPECT_NEAR(car->give[i], 0.1176f, 1e-4f);
        EXPECT_NEAR(car->maxExtension[i], 0.3176f, 1e-4f);
        EXPECT_FLOAT_EQ(car->probe[i], 0.2f);
        EXPECT_FLOAT_EQ(car->grip[i], 1.5f);
        EXPECT_EQ(car->rangeLimits[i], FLT_MAX);
    }
    EXPECT_FLOAT_EQ(car->wheelInertia, 0.45f);
    EXPECT_EQ(car->keepAwake, 1);
    EXPECT_EQ(car->wheelCount, 4);
    EXPECT_EQ(car->engine->gear, 1);
    EXPECT_FLOAT_EQ(car->engine->rpm, 1000);
    EXPECT_FLOAT_EQ(car->engine->redLine, 6500);
    EXPECT_STREQ(car->handling->rows[HR_Engine].text, "on");
    EXPECT_EQ(car->handling->dirty, 1);
    EXPECT_FLOAT_EQ(car->handling->rows[HR_NumGears].f, 5);
    EXPECT_FLOAT_EQ(car->handling->rows[HR_FrontSuspGive].f, 1.0f / 15);

    // A second car goes first; destroying unlinks each.
    TestLump other;
    other.physics = nullptr;
    PhysicsCar* none = qv_Car_Create(other.AsLump()); // no body and no shape: refused
    EXPECT_EQ(none, nullptr);
    EXPECT_EQ(qv_CarList_Head(), car);
    EXPECT_EQ(qv_Car_Destroy(car), 0);
    EXPECT_EQ(qv_CarList_Head(), nullptr);
}

TEST_F(CarLife, DestroyingACarThatIsNotListedIsAnErrorNotAnEnd)
{
    PhysicsCar* car = MakeCar(1);
    PhysicsCar stranger{};
    EXPECT_EQ(qv_Car_Destroy(&stranger), 1);
    EXPECT_EQ(qv_Car_Destroy(nullptr), 1);
    EXPECT_EQ(qv_CarList_Head(), car);
}

TEST_F(CarLife, TheCurrentCarIsTheKeysCarElseTheHead)
{
    PhysicsCar* car = MakeCar(1);
    qv_Car_SetCurrentKey(nullptr);
    EXPECT_EQ(qv_CarList_FindCurrent(), car);
    qv_Car_SetCurrentKey(lumps[0].AsLump());
    EXPECT_EQ(qv_CarList_FindCurrent(), car);
    car->handling->dirty = 0;
    qv_CarList_MarkAllDirty();
    EXPECT_EQ(car->handling->dirty, 1);

    // A key no car has: the selector chooses, given the key and the head; choosing none is the head.
    PhysicsCar* second = MakeCar(0);
    ASSERT_EQ(qv_CarList_Head(), second);
    static PhysicsCar* choice;
    static QV::Lump* askedFor;
    qv_Car_SetCurrentSelector([](QV::Lump* key, PhysicsCar* head) {
        askedFor = key;
        return choice ? choice : head->next;
    });
    TestLump stranger;
    qv_Car_SetCurrentKey(stranger.AsLump());
    choice = car;
    EXPECT_EQ(qv_CarList_FindCurrent(), car);
    EXPECT_EQ(askedFor, stranger.AsLump());
    choice = nullptr;
    EXPECT_EQ(qv_CarList_FindCurrent(), car) << "the selector's own pick from the head";
    qv_Car_SetCurrentSelector([](QV::Lump*, PhysicsCar*) -> PhysicsCar* { return nullptr; });
    EXPECT_EQ(qv_CarList_FindCurrent(), second);
    choice = car;
    askedFor = nullptr;
    qv_Car_SetCurrentSelector([](QV::Lump* key, PhysicsCar*) {
        askedFor = key;
        return choice;
    });
    qv_Car_SetCurrentKey(lumps[0].AsLump());
    EXPECT_EQ(qv_CarList_FindCurrent(), second) << "the key's own car (the first listed)";
    EXPECT_EQ(askedFor, nullptr) << "found without asking";
    qv_Car_SetCurrentSelector(nullptr);
    qv_Car_SetCurrentKey(nullptr);
}

TEST_F(CarLife, ApplyingTheBlockCentresTheMassAndSharesTheLoad)
{
    PhysicsCar* car = MakeCar(1);
    qv_Car_ApplyHandling(car, car->handling);
    EXPECT_EQ(car->handling->dirty, 0);
    EXPECT_FLOAT_EQ(body->centreOfMass.z, 0);
    EXPECT_FLOAT_EQ(body->centreOfMass.y, 0.57f);
    for (int i = 0; i < 4; ++i) EXPECT_NEAR(car->loadFraction[i], 0.25f, 1e-5f);
    EXPECT_FLOAT_EQ(car->forwardSign, 1);
    EXPECT_NEAR(car->maxCurvature, std::tan(40 * 0.017453292f) / 4, 1e-6f);
    EXPECT_NEAR(car->springRate[0], 1250 * 0.25f * 9.80665f * 15, 0.5f);
    EXPECT_FLOAT_EQ(car->driveWeight[0], 0.5f - 65 * 0.005f);
    EXPECT_FLOAT_EQ(car->driveWeight[2], 65 * 0.005f);
    EXPECT_STREQ(car->handling->rows[HR_OldWheelModel].text, "off");
    EXPECT_STREQ(car->handling->rows[HR_GearBox].text, "A");
    EXPECT_STREQ(car->handling->rows[HR_LimitRevs].text, "off");
    EXPECT_EQ(car->options & QV_CAR_OLD_WHEEL_MODEL, 0u);
    // The collision box reaches the wheels.
    EXPECT_NEAR(body->collisionBox.min.y, 0.2f - (0.2f + 1.0f / 15), 1e-5f);

    // The centre of mass moves forward with CMposZ; the fractions follow it.
    car->handling->rows[HR_CMposZ].f = 0.5f;
    qv_Car_ApplyHandling(car, car->handling);
    EXPECT_FLOAT_EQ(body->centreOfMass.z, 1);
    EXPECT_NEAR(car->loadFraction[0] + car->loadFraction[1], 0.75f, 1e-4f);
    EXPECT_NEAR(car->loadFraction[2], 0.125f, 1e-4f);

    // Old wheel model "On" in any case sets the option, anything else clears it.
    SetTextRow(car, HR_OldWheelModel, "On");
    qv_Car_ApplyHandling(car, car->handling);
    EXPECT_NE(car->options & QV_CAR_OLD_WHEEL_MODEL, 0u);
    SetTextRow(car, HR_OldWheelModel, "x");
    qv_Car_ApplyHandling(car, car->handling);
    EXPECT_EQ(car->options & QV_CAR_OLD_WHEEL_MODEL, 0u);
}

TEST_F(CarLife, TheYawInertiaMultiplierScalesTheSavedBaseAndTheDriveInertiaHasAFloor)
{
    PhysicsCar* car = MakeCar(1);
    const float base = body->inertia.y;
    car->handling->rows[HR_MomentOfInertiaMultiplier].f = 2;
    qv_Car_ApplyHandling(car, car->handling);
    qv_Car_ApplyHandling(car, car->handling);
    EXPECT_FLOAT_EQ(body->inertia.y, 2 * base);
    EXPECT_FLOAT_EQ(body->inverseInertia.y, 1 / (2 * base));

    car->handling->rows[HR_DriveMI].f = 0;
    qv_Car_ApplyHandling(car, car->handling);
    const float floor = 1.0034f * car->wheelInertia / car->driveWeightSq;
    EXPECT_FLOAT_EQ(car->driveInertia, floor);
    VehicleSimulation(car);
    EXPECT_GT(car->inverseExtraInertia, 0);
    EXPECT_TRUE(std::isfinite(car->inverseExtraInertia));
}

using CarOnFloor = CarFixture;

TEST_F(CarOnFloor, ACarAtRestStaysWithinAMillimetreForTenSeconds)
{
    UseFaces(FlatFloor());
    PhysicsCar* car = MakeCar(0.02f);
    for (int i = 0; i < 50; ++i) Step(car); // settle on the springs
    EXPECT_EQ(car->wheelsOnGround, 4);
    const qvV3 start = Placement().P;
    float worst = 0;
    for (int i = 0; i < 250; ++i) {
        Step(car);
        qvV3 d;
        qv_V3_Sub(Placement().P, start, d);
        worst = std::max(worst, qv_V3_Length(d));
    }
    EXPECT_LT(worst, 0.001f);
    EXPECT_NEAR(Placement().Y.y, 1, 1e-5f);
    // Standing still, the sleep test holds the body (its keep-awake byte keeps it from sleeping).
    EXPECT_EQ(car->sleepCounter, 4);
    EXPECT_EQ(body->resting, 0);
    EXPECT_FLOAT_EQ(car->load[0], car->load[1]);
    EXPECT_FLOAT_EQ(car->load[2], car->load[3]);
    EXPECT_GT(car->load[0] + car->load[1] + car->load[2] + car->load[3], 1250 * 9.80665f * 0.9f);
}

TEST_F(CarOnFloor, ProbesWithoutFacesOrFarAboveFindNoGround)
{
    PhysicsCar* car = MakeCar(10);
    body->faceCache = nullptr;
    qv_Car_Prepare(car);
    for (int i = 0; i < 4; ++i) EXPECT_EQ(car->probe[i], QV_CAR_NO_WORLD_PROBE);
    EXPECT_EQ(car->wheelsOnGround, 0);
    qv_Car_Step(car);

    body->faceCache = &cache;
    UseFaces(FlatFloor());
    qv_Car_Prepare(car);
    for (int i = 0; i < 4; ++i) {
        EXPECT_GE(car->probe[i], 2.0f);
        EXPECT_EQ(car->groundFace[i], nullptr);
    }
    EXPECT_EQ(car->wheelsOnGround, 0);
}

TEST_F(CarOnFloor, ProbesMeasureDownTheBodysAxisAndSkipNoWheelFaces)
{
    UseFaces(FlatFloor());
    PhysicsCar* car = MakeCar(0);
    qv_Car_Prepare(car);
    for (int i = 0; i < 4; ++i) EXPECT_NEAR(car->probe[i], 0.2f, 1e-5f);
    EXPECT_EQ(car->wheelsOnGround, 4);
    // Two preparations in one step probe once: a moved floor is not seen. (The faces move in
    // place: the car keeps pointers to its ground faces until its step.)
    for (qvDynFace& f : faces) {
        for (qvV3& p : f.p) p.y -= 0.05f;
        f.offset -= 0.05f;
    }
    qv_Car_Prepare(car);
    EXPECT_NEAR(car->probe[0], 0.2f, 1e-5f);
    qv_Car_Step(car);
    qv_Car_Prepare(car);
    EXPECT_NEAR(car->probe[0], 0.25f, 1e-5f);
    qv_Car_Step(car);
    // Faces marked for no wheels are passed over unless the car asks for them.
    std::vector<qvDynFace> marked = FlatFloor(0, 200);
    for (qvDynFace& f : marked) f.flags |= QV_FACE_IGNORED;
    UseFaces(marked);
    qv_Car_Prepare(car);
    EXPECT_GE(car->probe[0], 2.0f);
    qv_Car_Step(car);
    car->options |= QV_CAR_HIT_NO_WHEEL_FACES;
    qv_Car_Prepare(car);
    EXPECT_LT(car->probe[0], 1.0f);
}

TEST(CarMaths, TriangleWave)
{
    struct Case {
        float x, period, expected;
    } cases[] = {{0, 2, 0}, {1, 2, 1}, {0.5f, 2, 0.5f}, {1.5f, 2, 0.5f}, {2, 2, 0}, {-0.5f, 2, 0.5f}, {3, 2, 1}, {0.25f, 1, 0.5f}};
    for (const Case& c : cases) EXPECT_NEAR(qv_Tri_Wave(c.x, c.period), c.expected, 1e-6f) << c.x << " " << c.period;
}

TEST(CarMaths, BodyPartNames)
{
    struct Case {
        const char* name;
        bool part;
    } cases[] = {{"LIT_front", false}, {"Spoiler2", false}, {"NOSE", false}, {"flames", false}, {"Flare1", false}, {"wheel_fl", true}, {"nose2", true}, {"body", true}};
    for (const Case& c : cases) EXPECT_EQ(qv_Car_IsBodyPart(c.name), c.part) << c.name;
}

TEST(CarMaths, QuadraticRoots)
{
    float r[2];
    EXPECT_EQ(qv_Solve_Quadratic(1, 0, 1, r), 0);
    ASSERT_EQ(qv_Solve_Quadratic(1, -3, 2, r), 2);
    EXPECT_NEAR(r[0], 1, 1e-5f);
    EXPECT_NEAR(r[1], 2, 1e-5f);
    // The small root stays accurate when b dominates.
    ASSERT_EQ(qv_Solve_Quadratic(1e-4f, 1, -1e-3f, r), 2);
    EXPECT_NEAR(r[0], 1e-3f, 1e-8f);
}

// Full throttle on a long floor: the car shifts up through the five gears and settles where the
// torque the curve gives in fifth (through the gear and the final drive) meets air drag, rolling
// resistance and drive friction.
TEST_F(CarOnFloor, FullThrottleReachesTheSpeedTheCurveAndGearsAllow)
{
    UseFaces(FlatFloor(0, 20000));
    PhysicsCar* car = MakeCar(0.0f);
    car->throttle = 1;
    int maxGear = 0;
    for (int i = 0; i < 25 * 90; ++i) {
        Step(car);
        maxGear = std::max(maxGear, car->engine->gear);
    }
    EXPECT_EQ(maxGear, 5);
    EXPECT_EQ(car->engine->gear, 5);
    const float top = body->velocity.z;

    // The balance by hand: fifth is 9.733334 m/s per 1000 rpm on 0.3 m wheels.
    const float radius = 0.3f, ratio = 9.733334f / radius / 104.71976f;
    const auto surplus = [&](float v) {
        const float shaft = v / radius, rpm = shaft / ratio * 9.549296f;
        const int k = int(rpm / 1000);
        const float f = rpm / 1000 - k;
        const float curve[9] = {1, 80, 208, 264, 280, 264, 240, 208, 160};
        const float torque = k < 8 ? (1 - f) * curve[k] + f * curve[k + 1] : 0;
        const float friction = 9.1f * 2.2f + 0.00083f * 2.2f * shaft * shaft;
        return (torque / ratio - friction) / radius - 0.5f * 0.81f * v * v - 0.018f * 1250 * 9.80665f;
    };
    float lo = 20, hi = 77;
    for (int i = 0; i < 60; ++i) (surplus(0.5f * (lo + hi)) > 0 ? lo : hi) = 0.5f * (lo + hi);
    EXPECT_NEAR(top, lo, 0.05f * lo);
    EXPECT_LT(std::fabs(Placement().P.x), 0.5f); // straight ahead
}

// Full throttle in fifth with the rev limiter on: the engine stops at the red line (within 0.5 %
// above it, the limiter's own cut below), and the car at the road speed of the red line in fifth
// (9.733334 m/s per 1000 rpm), which it passes with the limiter off.
TEST_F(CarOnFloor, TheRevLimiterStopsTheEngineAtTheRedLine)
{
    UseFaces(FlatFloor(0, 20000));
    float tops[2] = {};
    for (const bool limiter : {false, true}) {
        SCOPED_TRACE(limiter);
        body->velocity = body->angularVelocity = qvV3{};
        PhysicsCar* car = MakeCar(0.0f);
        SetTextRow(car, HR_LimitRevs, limiter ? "on" : "off");
        car->throttle = 1;
        float highest = 0;
        for (int i = 0; i < 25 * 120; ++i) {
            Step(car);
            if (i > 25 * 90) highest = std::max(highest, car->engine->rpm);
        }
        ASSERT_EQ(car->engine->gear, 5);
        const float redLine = car->engine->redLine;
        ASSERT_EQ(redLine, 6500.0f);
        tops[limiter] = body->velocity.z;
        const float atRedLine = 9.733334f * redLine / 1000;
        if (limiter) {
            EXPECT_LE(highest, redLine * 1.005f);
            EXPECT_GE(highest, redLine * 0.98f);
            EXPECT_LE(tops[1], atRedLine * 1.005f);
            EXPECT_GE(tops[1], atRedLine * 0.97f);
        } else {
            EXPECT_GT(highest, redLine * 1.02f) << "without the limiter the engine passes the red line";
            EXPECT_GT(tops[0], atRedLine * 1.02f);
        }
        qv_Car_Destroy(car);
    }
}

TEST_F(CarLife, TheWorldCacheIsPlacedAgainOnlyWhenItsFacesAreStale)
{
    // A store of 10 faces and a window onto it.
    std::vector<qvDynFace> storeFaces(10);
    qvDynFaceList store;
    store.data = storeFaces.data();
    store.capacity = 10;
    store.count = 6;
    store.generation = 4;
    qvDynFaceList window;
    window.store = &store;
    qvDynFaceCache c;
    c.list = &window;
    const struct {
        const char* what;
        int generation;
        int readAt; // the window's first face in the store
        uint8_t valid;
        bool fresh;
    } cases[] = {
        {"same generation", 4, 2, 1, true},
        {"same generation, not valid", 4, 2, 0, false},
        {"one wrap, read past the store's faces", 3, 6, 1, true},
        {"one wrap, overwritten", 3, 5, 1, false},
        {"two wraps", 2, 8, 1, false},
    };
    for (const auto& k : cases) {
        window.generation = k.generation;
        window.data = storeFaces.data() + k.readAt;
        c.valid = k.valid;
        body->faceCache = &c;
        EXPECT_EQ(qv_Car_WorldCacheFresh(body), k.fresh) << k.what;
    }
    // Faces of the cache's own, with no store behind them, stay as they are; no cache at all is
    // never fresh.
    window.store = nullptr;
    c.valid = 0;
    EXPECT_TRUE(qv_Car_WorldCacheFresh(body));
    body->faceCache = nullptr;
    EXPECT_FALSE(qv_Car_WorldCacheFresh(body));
    body->faceCache = &cache;
    // A body outside a world has no workspace to place with: the refresh leaves it be.
    qv_Car_RefreshWorldCache(lumps[0].AsLump());
    qv_Car_RefreshWorldCache(nullptr);
}

namespace {
// A model lump of the given points below parent.
QV::Lump* ModelLump(const char* name, const std::vector<qvV3>& points, QV::Lump* parent)
{
    QV::Model* model = qv_Model_Create(int(points.size()), 0);
    for (size_t i = 0; i < points.size(); ++i) model->geometry->vertices[i].position = points[i];
    qv_Model_SetBoundsFromGeometry(model);
    QV::Lump* lump = qv_Lump_CreateWithObject(name, model);
    model->Release();
    qv_Lump_AttachLast(lump, parent);
    return lump;
}
} // namespace

// The tree's checksum: 1234 without models, then each model's six bound words added, over the
// lump and all below it but not its siblings.
TEST_F(CarLife, TheTreeChecksumAddsTheModelBoundsBelowTheLump)
{
    TestLump car, bare;
    EXPECT_EQ(qv_Lump_TreeChecksum(bare.AsLump()), 1234u);
    EXPECT_EQ(qv_Lump_TreeChecksum(nullptr), 1234u);
    QV::Lump* shell = ModelLump("shell", {{-1, 0, -2}, {1, 1, 2}}, car.AsLump());
    QV::Lump* group = qv_Lump_New("group");
    qv_Lump_AttachLast(group, car.AsLump());
    QV::Lump* wheel = ModelLump("wheel", {{0.5f, 0.25f, 1.5f}, {0.75f, 0.5f, 1.75f}}, group);
    ModelLump("sibling", {{9, 9, 9}, {10, 10, 10}}, bare.AsLump()); // another tree
    const auto words = [](const QV::Lump* l) {
        const QV::Model* m = l->object->GetModel();
        uint32_t w[6], sum = 0;
        std::memcpy(w, &m->boxMin, 12);
        std::memcpy(w + 3, &m->boxMax, 12);
        for (uint32_t x : w) sum += x;
        return sum;
    };
    EXPECT_EQ(qv_Lump_TreeChecksum(car.AsLump()), 1234u + words(shell) + words(wheel));
    EXPECT_EQ(qv_Lump_TreeChecksum(group), 1234u + words(wheel)) << "the walk stays below its start";
    EXPECT_EQ(qv_Lump_TreeChecksum(shell), 1234u + words(shell));
    const uint32_t before = qv_Lump_TreeChecksum(car.AsLump());
    wheel->object->GetModel()->boxMax.x += 0.25f;
    EXPECT_NE(qv_Lump_TreeChecksum(car.AsLump()), before);
}

TEST_F(CarLife, TheBodyShapeComesFromTheModelsBodyParts)
{
    TestLump car;
    // A box 1.8 wide, 1.2 high and 4 long with a cabin roof in the middle, a decoration part far
    // above it, and a wheel that counts.
    std::vector<qvV3> shell;
    for (int i = 0; i < 8; ++i) shell.push_back({i & 1 ? 0.9f : -0.9f, i & 2 ? 1.0f : 0.0f, i & 4 ? 2.0f : -2.0f});
    shell.push_back({0, 1.2f, -0.5f});
    shell.push_back({0, 1.2f, 0.5f});
    ModelLump("shell", shell, car.AsLump());
    ModelLump("LIT_front", {{0, 5, 0}, {0, 6, 3}}, car.AsLump());
    ModelLump("wheel_fl", {{-0.8f, 0.1f, 1.5f}}, car.AsLump());
    qvForm* form = qv_Car_BodyFormFromModel(car.AsLump(), 0.2f);
    ASSERT_NE(form, nullptr);
    EXPECT_EQ(form->kind, QV_FORM_ROUNDED_POLYHEDRON);
    EXPECT_FLOAT_EQ(form->radius, 0.15f); // 0.75 x 0.2, below twice the rounding 0.1
    // The bottom is raised to the rest offset; the rounded hull fills the box.
    EXPECT_NEAR(form->bounds.min.y, 0.2f, 1e-5f);
    EXPECT_NEAR(form->bounds.max.y, 1.2f, 1e-5f);
    EXPECT_NEAR(form->bounds.min.z, -2.0f, 1e-5f);
    EXPECT_NEAR(form->bounds.max.z, 2.0f, 1e-5f);
    EXPECT_NEAR(form->bounds.max.x, 0.9f, 1e-5f);
    // The roof is only over the cabin: at the front the profile is the bonnet's height.
    bool roofOverCabin = false, lowBonnet = true;
    for (int v = 0; v < form->hull.vertexCount; ++v) {
        const qvV3& p = form->hull.vertices[v];
        if (p.y > 1.04f && std::fabs(p.z) <= 0.5f + 1e-5f) roofOverCabin = true;
        if (p.z > 1.8f && p.y > 1.0f - 0.15f + 1e-5f) lowBonnet = false;
    }
    EXPECT_TRUE(roofOverCabin);
    EXPECT_TRUE(lowBonnet);
    qv_Form_Destroy(form);
    // A car made on a lump without a body takes that shape and gives it back when destroyed.
    PhysicsCar* made = qv_Car_Create(car.AsLump());
    ASSERT_NE(made, nullptr);
    ASSERT_NE(made->ownShape, nullptr);
    EXPECT_EQ(qv_Car_Body(made), made->ownBody);
    EXPECT_EQ(qv_DynLump_Physics(car.AsLump()), made->ownBody);
    EXPECT_EQ(qv_Car_Destroy(made), 0);
    EXPECT_EQ(qv_DynLump_Physics(car.AsLump()), nullptr);
}

namespace {

struct CountingInstance : qvIDynInstance {
    int contacts = 0;
    void Attach(QV::Lump*, qvDynAccessoryType*) override {}
    void OnLumpBound(QV::Lump*, QV::Lump*) override {}
    void OnLumpUnbound(QV::Lump*) override {}
    void OnWheelContact(QV::Lump*, void*) override { ++contacts; }
    void OnLumpReleased(QV::Lump*) override {}
    void OnReplayBound(QV::Lump*) override {}
};

} // namespace

// Wheels over another body of the car's world: a platform nearer than the floor becomes the
// wheel's ground through a contact record (face -1, the platform's lump, a world-space plane,
// the default tyre properties), its lump's instance hears of the step's first hit once, and the
// platform's motion is the ground's velocity; a platform below the floor, or outside the probes'
// reach, changes nothing.
TEST_F(CarOnFloor, WheelsOnAnotherBodyUseItsContactRecord)
{
    UseFaces(FlatFloor());
    PhysicsCar* car = MakeCar(0);
    qvShape shape;
    qvFormDesc d;
    d.kind = QV_FORM_ALIGNED_CUBOID;
    qvDynWorld world;
    QV::Lump* platformLump = lumps[1].AsLump();
    auto* platform = new qvDynSimpleObject;
    platform->mass = 100;
    platform->shape = &shape;
    ASSERT_EQ(qv_DynObject_Attach(platformLump, platform), 0);
    world.firstLump = platformLump;
    body->world = &world;
    CountingInstance instance;
    platformLump->dynAttachment = static_cast<qvIDynInstance*>(&instance);
    struct Case {
        const char* what;
        qvV3 at;
        float halfX, tiltDegrees;
        bool hits[4];
        float groundX;
    };
    const Case cases[] = {
        {"one wheel", {-1, 0.1f, 2}, 0.5f, 0, {true, false, false, false}, 0.5f},
        {"front axle", {0, 0.1f, 2}, 1.5f, 0, {true, true, false, false}, 1.0f},
        {"tilted", {-1, 0.1f, 2}, 0.5f, 10, {true, false, false, false}, 0.5f},
        {"below the floor", {-1, -0.3f, 2}, 0.5f, 0, {false, false, false, false}, 0},
        {"beside the car", {-6, 0.1f, 2}, 0.5f, 0, {false, false, false, false}, 0},
    };
    for (const Case& c : cases) {
        shape.Clear();
        d.box = qvBox{{-c.halfX, -0.4f, -0.5f}, {c.halfX, 0, 0.5f}};
        qvForm* form = nullptr;
        ASSERT_EQ(qv_Form_Create(d, form), 0);
        shape.AddForm(form);
        qv_M34_SetRotZ(c.tiltDegrees, platform->physicsMatrix);
        platform->physicsMatrix.P = c.at;
        qv_BBox_Transform(shape.bounds, platform->physicsMatrix, platform->box);
        platform->velocity = {2, 0, 0};
        instance.contacts = 0;
        qv_Car_Prepare(car);
        bool any = false;
        for (int i = 0; i < 4; ++i) {
            ASSERT_NE(car->groundFace[i], nullptr) << c.what << " wheel " << i;
            const bool onPlatform = car->groundFace[i]->faceIndex == -1;
            EXPECT_EQ(onPlatform, c.hits[i]) << c.what << " wheel " << i;
            EXPECT_EQ(car->contactRecord[i] != nullptr, c.hits[i]) << c.what << " wheel " << i;
            any = any || c.hits[i];
            if (!c.hits[i]) {
                EXPECT_NEAR(car->probe[i], 0.2f, 1e-5f) << c.what << " wheel " << i;
                continue;
            }
            EXPECT_EQ(car->groundFace[i]->sourceLump, platformLump) << c.what;
            EXPECT_NEAR(car->probe[i], 0.1f, 1e-4f) << c.what << " wheel " << i;
            EXPECT_NEAR(car->groundFace[i]->n.y, std::cos(c.tiltDegrees * 3.14159265f / 180), 1e-5f) << c.what;
            EXPECT_NEAR(std::fabs(car->groundFace[i]->n.x), std::sin(c.tiltDegrees * 3.14159265f / 180), 1e-5f)
                << c.what;
            EXPECT_EQ(car->surface[i], &qv_Tyre_DefaultSurface()) << c.what;
            EXPECT_NEAR(car->contactVelocityBuffer[i].x, 2, 1e-6f) << c.what;
        }
        EXPECT_EQ(instance.contacts, any ? 1 : 0) << c.what;
        EXPECT_EQ(car->contactVelocities != nullptr, any) << c.what;
        EXPECT_NEAR(car->groundVelocity.x, c.groundX, 1e-5f) << c.what;
        qv_Car_Step(car);
    }
    platformLump->dynAttachment = nullptr;
    body->world = nullptr;
    qv_DynObject_Detach(platformLump);
    delete platform;
}

// The sleep test: the first failing check names itself and holds the counter at 2; a car that
// passes them all is stopped, and sleeps unless kept awake or standing on another body.
TEST_F(CarOnFloor, TheSleepTestNamesTheFirstFailingCheckAndSleepsOnlyOnTheScenery)
{
    UseFaces(FlatFloor());
    PhysicsCar* car = MakeCar(0.02f);
    for (int i = 0; i < 50; ++i) Step(car);
    ASSERT_EQ(car->wheelsOnGround, 4);
    car->keepAwake = 0;
    const auto still = [&] {
        car->sleepCounter = 4;
        car->throttle = car->brake = 0;
        car->engine->appliedThrottle = 0;
        car->clutchDown = false;
        car->wheelsOnGround = 4;
        car->contactVelocities = nullptr;
        body->velocity = body->angularVelocity = {};
        body->resting = 0;
    };
    struct Case {
        const char* what;
        void (*change)(PhysicsCar* car, qvPhysicsObject* body);
        int code;
    };
    const Case cases[] = {
        {"throttle", [](PhysicsCar* c, qvPhysicsObject*) { c->throttle = 0.5f; }, 1},
        {"brake", [](PhysicsCar* c, qvPhysicsObject*) { c->brake = 0.5f; }, 1},
        {"driving in gear",
         [](PhysicsCar* c, qvPhysicsObject*) {
             c->engine->appliedThrottle = 0.2f;
             c->engine->gear = 1;
         },
         2},
        {"rolling", [](PhysicsCar*, qvPhysicsObject* b) { b->velocity = {0, 0, 0.11f}; }, 3},
        {"falling", [](PhysicsCar*, qvPhysicsObject* b) { b->velocity = {0, -0.11f, 0}; }, 4},
        {"rising", [](PhysicsCar*, qvPhysicsObject* b) { b->velocity = {0, 0.16f, 0}; }, 4},
        {"springs still pushing up", [](PhysicsCar*, qvPhysicsObject* b) { b->velocity = {0, 0.001f, 0}; }, 4},
        {"springs still giving", [](PhysicsCar*, qvPhysicsObject* b) { b->velocity = {0, -0.001f, 0}; }, 4},
        {"turning", [](PhysicsCar*, qvPhysicsObject* b) { b->angularVelocity = {0.3f, 0, 0}; }, 5},
        {"two wheels down", [](PhysicsCar* c, qvPhysicsObject*) { c->wheelsOnGround = 2; }, 6},
        {"a moving ground",
         [](PhysicsCar* c, qvPhysicsObject*) {
             c->contactVelocityBuffer[2] = {0.1f, 0, 0};
             c->contactVelocities = c->contactVelocityBuffer;
         },
         7},
    };
    for (const Case& c : cases) {
        still();
        c.change(car, body);
        EXPECT_EQ(qv_Car_SleepTest(car), c.code) << c.what;
        EXPECT_EQ(car->sleepCounter, 2) << c.what;
        EXPECT_EQ(body->resting, 0) << c.what;
    }
    still();
    car->sleepCounter = 3;
    EXPECT_EQ(qv_Car_SleepTest(car), 0);
    EXPECT_EQ(car->sleepCounter, 3) << "not counted still long enough: untouched";
    // Counting: up to 4 while still; a contact group with another body starts it again.
    for (int expected : {4, 4}) {
        qv_Car_CountStationary(car);
        EXPECT_EQ(car->sleepCounter, expected);
    }
    qvPhysicsObject other;
    qvPhysicsObject* const ring = body->nextInRing;
    body->nextInRing = &other;
    other.nextInRing = body;
    qv_Car_CountStationary(car);
    EXPECT_EQ(car->sleepCounter, 0) << "grouped with another body";
    body->nextInRing = body;
    other.nextInRing = nullptr;
    qv_Car_CountStationary(car);
    EXPECT_EQ(car->sleepCounter, 1) << "alone in its ring";
    body->nextInRing = ring;

    still();
    car->keepAwake = 1;
    body->velocity = {0.05f, 0.0003f, 0}; // within the checks: stopped all the same
    EXPECT_EQ(qv_Car_SleepTest(car), 0);
    EXPECT_EQ(body->velocity.y, 0.0f);
    EXPECT_EQ(body->resting, 0) << "kept awake";
    car->keepAwake = 0;

    // A wheel with a load on a still body: awake, to go with the body.
    qvShape shape;
    qvFormDesc d;
    d.kind = QV_FORM_ALIGNED_CUBOID;
    d.box = qvBox{{-0.5f, -0.4f, -0.5f}, {0.5f, 0, 0.5f}};
    qvForm* form = nullptr;
    ASSERT_EQ(qv_Form_Create(d, form), 0);
    shape.AddForm(form);
    qvDynWorld world;
    QV::Lump* platformLump = lumps[1].AsLump();
    auto* platform = new qvDynSimpleObject;
    platform->mass = 100;
    platform->shape = &shape;
    ASSERT_EQ(qv_DynObject_Attach(platformLump, platform), 0);
    world.firstLump = platformLump;
    body->world = &world;
    platform->physicsMatrix = qv_M34_Identity();
    platform->physicsMatrix.P = {-1, 0.1f, 2};
    qv_BBox_Transform(shape.bounds, platform->physicsMatrix, platform->box);
    qv_Car_Prepare(car);
    ASSERT_NE(car->contactRecord[0], nullptr);
    still();
    car->contactVelocities = nullptr; // a still platform
    car->load[0] = 1000;
    EXPECT_EQ(qv_Car_SleepTest(car), 0);
    EXPECT_EQ(body->resting, 0) << "on another body";
    car->load[0] = 0; // the wheel on the body carries nothing: the others stand on the floor
    body->pendingAttributes = 0;
    car->spin[1] = 3;
    EXPECT_EQ(qv_Car_SleepTest(car), 0);
    EXPECT_EQ(body->resting, 1);
    EXPECT_EQ(car->spin[1], 0.0f);
    EXPECT_EQ(body->pendingAttributes & QV_DYN_MOTION_MASK, QV_DYN_MOTION_MASK) << "placement and velocities go out";
    body->world = nullptr;
    qv_DynObject_Detach(platformLump);
    delete platform;
}

// The car's kept list, the probes' second one: a body no world walk reaches (here in no world)
// is ground when kept, once however often it is kept or also gathered nearby; a lump without a
// body is refused; a kept lump whose body went is skipped, and a released lump leaves the list.
TEST_F(CarOnFloor, KeptLumpsAreProbedOnceAndLeaveWhenReleased)
{
    UseFaces(FlatFloor());
    PhysicsCar* car = MakeCar(0);
    qvShape shape;
    qvFormDesc d;
    d.kind = QV_FORM_ALIGNED_CUBOID;
    d.box = qvBox{{-0.5f, -0.4f, -0.5f}, {0.5f, 0, 0.5f}};
    qvForm* form = nullptr;
    ASSERT_EQ(qv_Form_Create(d, form), 0);
    shape.AddForm(form);
    QV::Lump* platformLump = lumps[1].AsLump();
    auto* platform = new qvDynSimpleObject;
    platform->mass = 100;
    platform->shape = &shape;
    platform->physicsMatrix = qv_M34_Identity();
    platform->physicsMatrix.P = {-1, 0.1f, 2}; // under the front left wheel only
    qv_BBox_Transform(shape.bounds, platform->physicsMatrix, platform->box);
    CountingInstance instance;
    platformLump->dynAttachment = static_cast<qvIDynInstance*>(&instance);

    EXPECT_EQ(qv_Car_KeepProbeLump(car, platformLump), 30); // no body yet
    EXPECT_EQ(qv_Car_KeepProbeLump(nullptr, platformLump), 30);
    ASSERT_EQ(qv_DynObject_Attach(platformLump, platform), 0);
    EXPECT_EQ(qv_Car_KeepProbeLump(car, platformLump), 0);
    EXPECT_EQ(qv_Car_KeepProbeLump(car, platformLump), 0);
    EXPECT_EQ(qv_Car_KeepProbeLump(car, lumps[0].AsLump()), 0); // its own body: kept, never probed
    EXPECT_EQ(car->probeLumps.count, 2);

    qvDynWorld world;
    struct Case {
        const char* what;
        bool inWorld; // also in the car's world, so gathered nearby too
    };
    for (const Case& c : {Case{"kept only", false}, Case{"kept and nearby", true}}) {
        world.firstLump = c.inWorld ? platformLump : nullptr;
        body->world = c.inWorld ? &world : nullptr;
        instance.contacts = 0;
        qv_Car_Prepare(car);
        ASSERT_NE(car->contactRecord[0], nullptr) << c.what;
        EXPECT_EQ(car->groundFace[0]->faceIndex, -1) << c.what;
        EXPECT_EQ(car->groundFace[0]->sourceLump, platformLump) << c.what;
        EXPECT_NEAR(car->probe[0], 0.1f, 1e-4f) << c.what;
        for (int i = 1; i < 4; ++i) EXPECT_EQ(car->contactRecord[i], nullptr) << c.what << " wheel " << i;
        EXPECT_EQ(instance.contacts, 1) << c.what;
        qv_Car_Step(car);
    }
    body->world = nullptr;

    // The body goes, the lump stays: skipped, the floor is the ground again.
    qv_DynObject_Detach(platformLump);
    qv_Car_Prepare(car);
    EXPECT_EQ(car->contactRecord[0], nullptr);
    EXPECT_NEAR(car->probe[0], 0.2f, 1e-5f);
    qv_Car_Step(car);
    EXPECT_EQ(car->probeLumps.count, 2);

    // Released: out of the list (the other kept lump stays); forgetting is then a no-op.
    ASSERT_EQ(qv_DynObject_Attach(platformLump, platform), 0);
    qv_DynObject_ReleaseLump(platformLump);
    EXPECT_EQ(car->probeLumps.count, 1);
    EXPECT_FALSE(qv_DynList_Contains(&car->probeLumps, platformLump));
    EXPECT_FALSE(qv_Car_ForgetProbeLump(car, platformLump));
    EXPECT_TRUE(qv_Car_ForgetProbeLump(car, lumps[0].AsLump()));
    EXPECT_EQ(car->probeLumps.count, 0);
    platformLump->dynAttachment = nullptr;
    qv_DynObject_Detach(platformLump);
    delete platform;
}

// A still car settles where its springs carry its weight. The static load of each wheel comes
// from the lever rule (the axles share the weight by the centre of mass's place between them,
// each axle's wheels halve it), and the spring's compression is that load over its rate; for
// each support model and two set-ups (the default, and the mass moved forward on unequal
// gives), every wheel rests within 0.2 % of that compression and the loads meet the weight.
TEST_F(CarOnFloor, TheSuspensionRestsWhereTheSpringsCarryTheWeight)
{
    struct Setup {
        const char* what;
        float cmZ, frontGive, rearGive;
    } setups[] = {{"default", 0, 0, 0}, {"mass forward, stiff front", 0.3f, 0.09f, 0.14f}};
    struct Model {
        const char* what;
        uint32_t options;
    } models[] = {{"default support", 0}, {"springs", QV_CAR_SPRINGS}, {"exact support", QV_CAR_EXACT_SUPPORT}};
    UseFaces(FlatFloor());
    for (const Setup& s : setups) {
        for (const Model& model : models) {
            SCOPED_TRACE(std::string(s.what) + ", " + model.what);
            body->velocity = body->angularVelocity = qvV3{};
            PhysicsCar* car = MakeCar(0.02f);
            car->options |= model.options;
            if (s.frontGive > 0) {
                car->handling->rows[HR_CMposZ].f = s.cmZ;
                car->handling->rows[HR_FrontSuspGive].f = s.frontGive;
                car->handling->rows[HR_RearSuspGive].f = s.rearGive;
                car->handling->dirty = 1;
            }
            for (int i = 0; i < 1000; ++i) Step(car);
            ASSERT_EQ(car->wheelsOnGround, 4);
            const float weight = body->mass * qv_V3_Length(qv_Env_GravityVector());
            const float zf = car->mounts[0].z, zr = car->mounts[2].z, zc = body->centreOfMass.z;
            const float frontShare = (zc - zr) / (zf - zr);
            float carried = 0;
            for (int i = 0; i < 4; ++i) {
                const float wheelLoad = weight * 0.5f * (i < 2 ? frontShare : 1 - frontShare);
                const float compression = wheelLoad / car->springRate[i];
                EXPECT_NEAR(car->maxExtension[i] - car->probe[i], compression, 0.002f * compression) << "wheel " << i;
                carried += car->load[i] * car->contactNormal[i].y;
            }
            EXPECT_NEAR(carried, weight, 0.002f * weight);
            if (s.frontGive > 0) {
                EXPECT_GT(frontShare, 0.55f); // the set-up did move the load
            }
            qv_Car_Destroy(car);
        }
    }
}

// Braking from speed on a level floor with the brakes' whole force at once, no air drag, rolling
// resistance or friction in the drive-train: the brake force F slows the car's mass together
// with its spinning parts: every wheel's inertia, and the drive shaft's own (the drive inertia
// less the driven wheels' share seen through the drive weights), all turning at v / r. The car
// stops at v0^2 / (2 a) with a = F / (m + J / r^2), within 1 %; the same distance without the
// spinning parts is measurably shorter. The gearbox drops to neutral as the throttle goes, and
// the engine's own inertia is set to its least (0.001) so that no gear's share of it counts.
// Each case brakes other wheels through the drive (front, all four, rear): the driven wheels'
// braking must reach the shaft.
TEST_F(CarOnFloor, BrakingStopsAtTheDistanceTheMassAndSpinningPartsGive)
{
    struct Case {
        float speed, brakeForce, wheelMass, driveMI, split;
    } cases[] = {{30, 4, 10, 2.2f, 0}, {25, 3, 25, 6, 50}, {35, 5, 40, 1, 100}};
    UseFaces(FlatFloor(0, 20000));
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.speed << " m/s, " << c.brakeForce << " m/s2, wheel " << c.wheelMass << " kg, drive "
                                        << c.driveMI << ", split " << c.split);
        body->velocity = body->angularVelocity = qvV3{};
        PhysicsCar* car = MakeCar(0.0f);
        const std::pair<int, float> rows[] = {{HR_DragCoefficient, 0},
                                              {HR_RollingResistance, 0},
                                              {HR_ConstantDriveFriction, 0},
                                              {HR_LinearDriveFriction, 0},
                                              {HR_QuadraticDriveFriction, 0},
                                              {HR_ConstantEngineFriction, 0},
                                              {HR_LinearEngineFriction, 0},
                                              {HR_QuadraticEngineFriction, 0},
                                              {HR_BrakeForce, c.brakeForce},
                                              {HR_WheelMass, c.wheelMass},
                                              {HR_DriveMI, c.driveMI},
                                              {HR_TorqueSplit, c.split},
                                              {HR_EngineMI, 0.001f}};
        for (const auto& [row, value] : rows) car->handling->rows[row].f = value;
        car->handling->dirty = 1;
        car->options |= QV_CAR_INSTANT_BRAKES;
        for (int i = 0; i < 50; ++i) Step(car); // settle on the springs
        ASSERT_EQ(car->wheelsOnGround, 4);
        ASSERT_FLOAT_EQ(car->driveInertia, std::max(c.driveMI, 1.0034f * car->wheelInertia / car->driveWeightSq));
        // Rolling at v0: the wheels and the shaft turn with the road.
        const float r = car->wheelRadius;
        body->velocity = qvV3{0, 0, c.speed};
        for (float& s : car->spin) s = c.speed / r;
        float weights = 0;
        for (float w : car->driveWeight) weights += w;
        car->shaftSpeed = weights * c.speed / r;
        car->brake = 1;
        const float start = Placement().P.z;
        int steps = 0;
        while (body->velocity.z > 0 && steps < 25 * 60) {
            Step(car);
            ++steps;
        }
        ASSERT_LT(steps, 25 * 60) << "the car did not stop";
        const float distance = Placement().P.z - start;
        const float m = body->mass, F = c.brakeForce * m;
        const float shaft = car->driveInertia - car->wheelInertia / car->driveWeightSq;
        const float J = 4 * car->wheelInertia + shaft * weights * weights;
        const float a = F / (m + J / (r * r));
        const float analytic = c.speed * c.speed / (2 * a);
        EXPECT_NEAR(distance, analytic, 0.01f * analytic);
        const float withoutSpin = c.speed * c.speed / (2 * F / m);
        EXPECT_GT(analytic / withoutSpin, 1.02f) << "the case tells the spinning parts apart";
        EXPECT_LT(std::fabs(Placement().P.x), 0.05f);
        qv_Car_Destroy(car);
    }
}

// A still car across a slope (the floor tilted about the car's length) is held where it stands
// while its springs settle: over ten seconds after settling it moves less than a millimetre, and
// its wheels carry the weight's part across the floor, m g cos(angle), within 0.5 %.
TEST_F(CarOnFloor, AStillCarAcrossASlopeIsHeldWhileItsSpringsSettle)
{
    for (const float degrees : {5.0f, 10.0f}) {
        SCOPED_TRACE(testing::Message() << degrees << " degrees");
        const float a = degrees * 3.14159265f / 180, c = std::cos(a), s = std::sin(a), h = 200;
        const auto P = [&](float x, float z) { return qvV3{x * c, -x * s, z}; };
        UseFaces({Face(P(-h, -h), P(-h, h), P(h, h)), Face(P(-h, -h), P(h, h), P(h, -h))});
        body->velocity = body->angularVelocity = qvV3{};
        PhysicsCar* car = MakeCar(0.05f);
        for (int i = 0; i < 250; ++i) Step(car);
        ASSERT_EQ(car->wheelsOnGround, 4);
        const qvV3 start = Placement().P;
        for (int i = 0; i < 250; ++i) Step(car);
        qvV3 d;
        qv_V3_Sub(Placement().P, start, d);
        EXPECT_LT(qv_V3_Length(d), 0.001f);
        float carried = 0;
        for (int i = 0; i < 4; ++i) carried += car->load[i];
        const float across = body->mass * qv_V3_Length(qv_Env_GravityVector()) * c;
        EXPECT_NEAR(carried, across, 0.005f * across);
        qv_Car_Destroy(car);
    }
}
