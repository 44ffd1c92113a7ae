// The dynamics start-up and shut-down, the clock call-backs on an injected clock, the world
// step's order, the object pools and the scene reader's collision-tree hook.
#include "engine/dynamics/Startup.h"

#include "DynSceneFixtures.h"
#include "engine/dynamics/Behaviours.h"
#include "engine/dynamics/Breakables.h"
#include "engine/dynamics/ClassFactory.h"
#include "engine/dynamics/CollisionOctree.h"
#include "engine/dynamics/CollisionParams.h"
#include "engine/dynamics/DynFace.h"
#include "engine/dynamics/DynFaceCache.h"
#include "engine/dynamics/DynObject.h"
#include "engine/dynamics/DynScript.h"
#include "engine/dynamics/Environment.h"
#include "engine/dynamics/Extrapolation.h"
#include "engine/dynamics/Joints.h"
#include "engine/dynamics/Membership.h"
#include "engine/dynamics/Pools.h"
#include "engine/dynamics/SimpleObject.h"
#include "engine/dynamics/Zones.h"
#include "engine/maths/Form.h"
#include "engine/maths/Shape.h"
#include "engine/physics/PhysMemory.h"
#include "engine/physics/PhysicsObject.h"
#include "engine/scene/Lump.h"
#include "engine/scene/Model.h"
#include "engine/scene/SceneStream.h"
#include "engine/script/LuaSceneTypes.h"
#include "engine/system/ActionReplay.h"
#include "engine/system/Clock.h"
#include "engine/system/ErrorCodes.h"
#include "engine/system/Memory.h"
#include "engine/system/NameRegistry.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace {

int LivePools()
{
    int n = 0;
    for (int p = 1; p <= 256; ++p) n += qv_Pool_BlockSize(p) != 0;
    return n;
}

class DynStartup : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_EQ(qv_Dyn_Startup(), 0); }
    void TearDown() override
    {
        qv_Dyn_SetNetHooks(nullptr);
        EXPECT_EQ(qv_Dyn_Shutdown(), 0);
    }
    qvInstanceLibrary library;
    qvClassRegistry registry;
};

TEST(DynStartupCycle, StartAndStopMakeAndFreeEverythingAHundredTimes)
{
    qvInstanceLibrary library;
    EXPECT_EQ(qv_Dyn_Shutdown(), 0); // not started: nothing happens
    const int pools = LivePools();
    alignas(8) static char aCar[8];
    for (int i = 0; i < 100; ++i) {
        qv_CarList_HeadSlot() = reinterpret_cast<PhysicsCar*>(aCar); // a car left from before
        ASSERT_EQ(qv_Dyn_Startup(), 0);
        EXPECT_EQ(qv_CarList_HeadSlot(), nullptr); // the start-up empties the car list
        ASSERT_TRUE(qv_Dyn_Started());
        qvFixedStepTask* task = qv_Dyn_ClockTask();
        ASSERT_NE(task, nullptr);
        EXPECT_EQ(task->state, QV_TASK_ADDED); // registered, never run by the pump
        EXPECT_EQ(task->periodMs, 40);
        EXPECT_EQ(task->maxSteps, 10);
        ASSERT_NE(qv_DynWorld_Default(), nullptr);
        EXPECT_TRUE(qv_DynWorld_Default()->active);
        EXPECT_EQ(qv_DynWorld_First(), qv_DynWorld_Default());
        EXPECT_NE(qv_NameRegistry_Find("BreakJoint"), nullptr);
        EXPECT_NE(qv_NameRegistry_Find("ConstraintTorqueWeaknessCallBack"), nullptr);
        EXPECT_TRUE(qv_DynBehaviours_Registered());
        EXPECT_EQ(qv_Lua_GetSceneScriptServices(), qv_DynScript_Services()); // scripts reach the bodies
        EXPECT_EQ(qv_Dyn_Startup(), QV_ERR_INVALID_PARAM);                   // once only
        ASSERT_EQ(qv_Dyn_Shutdown(), 0);
        EXPECT_FALSE(qv_Dyn_Started());
        EXPECT_EQ(qv_Lua_GetSceneScriptServices(), nullptr);
        EXPECT_EQ(task->state, QV_TASK_FREE);
        EXPECT_EQ(qv_NameRegistry_Find("BreakJoint"), nullptr);
        EXPECT_EQ(LivePools(), pools) << "cycle " << i;
    }
}

TEST(DynClock, SetTimeRoundsUpToTicksAndLagDependsOnTheSession)
{
    EXPECT_EQ(qv_Dyn_TickPeriod(), 40);
    const struct {
        uint32_t in, out;
    } times[] = {{0, 0}, {1, 40}, {40, 40}, {41, 80}, {119, 120}, {4000000001u, 4000000040u}};
    for (const auto& t : times) {
        EXPECT_EQ(qv_Dyn_SetTime(t.in), t.out) << t.in;
        EXPECT_EQ(qv_Dyn_GetTimeMs(), t.out);
        EXPECT_FLOAT_EQ(qv_Dyn_GetTimeSeconds(), float(t.out) * 0.001f);
    }
    static int session = 0;
    qvDynNetHooks net;
    net.sessionState = [] { return session; };
    qv_Dyn_SetNetHooks(&net);
    const struct {
        int session;
        int64_t lag;
        bool lagging;
    } lags[] = {{0, 500, false}, {0, 501, true}, {0, 600, true}, {3, 600, false}, {3, 1500, false}, {3, 1501, true}};
    for (const auto& l : lags) {
        session = l.session;
        EXPECT_EQ(qv_Dyn_IsLagging(1000, 1000 + l.lag, 40), l.lagging) << l.session << " " << l.lag;
    }
    qv_Dyn_SetNetHooks(nullptr);
}

std::vector<std::string> g_order;
bool Note(qvDynRef*, qvDynLinkType*);

// The pump on a running task: at most 10 ticks a frame, a lag skipped, the extrapolation of a
// frame with no tick and its idle hook.
TEST_F(DynStartup, ThePumpRunsAtMostTenTicksSkipsLagAndExtrapolates)
{
    qvFixedStepTask* task = qv_Dyn_ClockTask();
    ASSERT_TRUE(qv_Clock_SetFixedStepTaskState(task, QV_TASK_RUNNING));
    task->nextDueMs = 400;
    qv_Clock_RunFixedStepTasksAt(800, 800); // 400 behind: not lagging, 10 of the 10 due ticks
    EXPECT_EQ(qv_Dyn_LastTickMs(), 800u);
    EXPECT_EQ(task->nextDueMs, 800);
    qv_Clock_RunFixedStepTasksAt(1000, 1000);
    EXPECT_EQ(qv_Dyn_LastTickMs(), 1000u);
    // 600 ms behind: the missed time is skipped, one tick runs.
    task->nextDueMs = 1000;
    qv_Clock_RunFixedStepTasksAt(1600, 1600);
    EXPECT_EQ(qv_Dyn_LastTickMs(), 1600u);
    EXPECT_EQ(task->nextDueMs, 1600);
    // Twelve due ticks, within the lag limit: ten run.
    task->nextDueMs = 1640;
    qv_Clock_RunFixedStepTasksAt(1640 + 480, 0);
    EXPECT_EQ(qv_Dyn_LastTickMs(), 1640u + 40 * 10);
    // A frame 25 ms short of the next tick runs none: extrapolation 0.025 s and the idle hook.
    QV::Lump* lump = qv_Lump_New("idle");
    ASSERT_EQ(qv_DynObject_Attach(lump, new qvDynSimpleObjectBackwardsCompatible), 0);
    ASSERT_NE(qv_DynBehaviours_QueueCall(qv_DynLump_Ref(lump), 4, Note), nullptr);
    g_order.clear();
    task->nextDueMs = 3000;
    qv_Clock_RunFixedStepTasksAt(2975, 2975);
    EXPECT_NEAR(qv_Dyn_ExtrapolationTime(), 0.025f, 1e-6f);
    EXPECT_EQ(g_order, std::vector<std::string>{"idle"});
    qv_Clock_RunFixedStepTasksAt(2950, 2950); // 50 ms ahead: no extrapolation
    EXPECT_EQ(qv_Dyn_ExtrapolationTime(), 0.0f);
    qv_Lump_Destroy(lump);
}

// Hooks of the step record their names with the falling body's height.
QV::Lump* g_body = nullptr;
std::string Tag(const char* what)
{
    return std::string(what) + (g_body->matrix.P.y < 10.0f ? " moved" : "");
}
bool Note(qvDynRef*, qvDynLinkType* trigger)
{
    for (int occasion : {1, 2, 3, 4, 8, 9})
        if (trigger == qv_DynBehaviours_Trigger(occasion)) {
            static const char* names[] = {"", "step start", "before physics", "after physics", "idle", "", "", "", "frame start", "frame end"};
            g_order.push_back(occasion == 4 ? std::string("idle") : Tag(names[occasion]));
        }
    return false; // keep running at every step
}

TEST_F(DynStartup, OneTickRunsTheStepInItsOrder)
{
    qvShape shape;
    qvFormDesc d;
    d.kind = QV_FORM_ALIGNED_CUBOID;
    d.box = qvBox{{-0.5f, -0.5f, -0.5f}, {0.5f, 0.5f, 0.5f}};
    qvForm* form = nullptr;
    ASSERT_EQ(qv_Form_Create(d, form), 0);
    shape.AddForm(form);
    g_body = qv_Lump_New("body");
    auto* body = new qvDynSimpleObjectBackwardsCompatible;
    body->shape = &shape;
    ASSERT_EQ(qv_DynObject_Attach(g_body, body), 0);
    ASSERT_EQ(qv_DynObject_SetMassProperties(g_body, 1, 0, 0, nullptr, nullptr), 0);
    qvM34 at = qv_M34_Identity();
    at.P = {0, 10, 0};
    qv_DynObject_PlaceAt(g_body, at);
    ASSERT_EQ(qv_DynWorld_AddObject(qv_DynWorld_Default(), g_body, nullptr, nullptr, 0x800 | 0x1000 | 0x7), 0);
    body->resting = 0;
    body->velocity = {0, -5, 0};
    qvDynRef* ref = qv_DynLump_Ref(g_body);
    for (int occasion : {1, 2, 3, 8, 9}) ASSERT_NE(qv_DynBehaviours_QueueCall(ref, occasion, Note), nullptr);
    qv_Dyn_SetStepHook([] { g_order.push_back(Tag("step hook")); });
    g_order.clear();
    qv_Dyn_BeforeTicks(40, 40, 1);
    EXPECT_TRUE(qv_Dyn_Tick(40, 40));
    qv_Dyn_AfterTicks(0, 0, 0);
    EXPECT_EQ(g_order, (std::vector<std::string>{"frame start", "step start", "step hook", "before physics",
                                                 "after physics moved", "frame end moved"}));
    EXPECT_EQ(qv_Dyn_GetTimeMs(), 40u);
    EXPECT_EQ(qv_Dyn_LastTickMs(), 40u);
    EXPECT_EQ(qv_Dyn_LastStoredTickMs(), 0u); // no session
    // The frame started from the placement the body was given and hands its result back as the
    // physics-matrix attribute: one tick of 5 m/s down from 10 m.
    EXPECT_NEAR(body->physicsMatrix.P.y, 10.0f - 5.0f * 0.04f, 0.05f);
    EXPECT_TRUE(qv_M34_Equal(body->physicsMatrix, g_body->matrix));
    EXPECT_TRUE(qv_M34_Equal(body->physicsMatrix, body->start));
    qv_Dyn_SetStepHook(nullptr);
    qv_Lump_Destroy(g_body);
    g_body = nullptr;
}

// With the network's option bit 0, the step stamps the bodies flagged 0x20000 that share a
// contact group with others; a body alone in its ring, an unflagged one, or any body without the
// option keeps its stamp.
TEST_F(DynStartup, TheStepStampsGroupedFlaggedBodiesWhenTheNetworkAsks)
{
    qvShape shape;
    qvFormDesc d;
    d.kind = QV_FORM_ALIGNED_CUBOID;
    d.box = qvBox{{-0.5f, -0.5f, -0.5f}, {0.5f, 0.5f, 0.5f}};
    qvForm* form = nullptr;
    ASSERT_EQ(qv_Form_Create(d, form), 0);
    shape.AddForm(form);
    const struct {
        const char* name;
        uint32_t flags;
        bool ringOfTwo;
        bool stamped;
    } cases[] = {
        {"alone in the frame", 0x800 | 0x20000, false, false},
        {"grouped a", 0x20000, true, true},
        {"grouped b", 0x20000, true, true},
        {"not flagged", 0x1, false, false},
    };
    std::vector<QV::Lump*> lumps;
    std::vector<qvPhysicsObject*> bodies;
    float x = 0;
    for (const auto& c : cases) {
        QV::Lump* l = qv_Lump_New(c.name);
        auto* b = new qvDynSimpleObjectBackwardsCompatible;
        b->shape = &shape;
        ASSERT_EQ(qv_DynObject_Attach(l, b), 0);
        ASSERT_EQ(qv_DynObject_SetMassProperties(l, 1, 0, 0, nullptr, nullptr), 0);
        const qvV3 at{x += 5, 0, 0};
        ASSERT_EQ(qv_DynWorld_AddObject(qv_DynWorld_Default(), l, &at, nullptr, c.flags), 0) << c.name;
        b->lastUpdateMs = 7;
        lumps.push_back(l);
        bodies.push_back(b);
    }
    bodies[1]->nextInRing = bodies[2];
    bodies[2]->nextInRing = bodies[1];
    static uint8_t options = 0;
    qvDynNetHooks net;
    net.dynamicsOptions = [] { return options; };
    qv_Dyn_SetNetHooks(&net);
    ASSERT_EQ(qv_Dyn_StepWorld(80, 40), 0); // option clear: nothing stamped
    for (size_t i = 0; i < bodies.size(); ++i) EXPECT_EQ(bodies[i]->lastUpdateMs, 7u) << cases[i].name;
    options = 1;
    ASSERT_EQ(qv_Dyn_StepWorld(120, 40), 0);
    for (size_t i = 0; i < bodies.size(); ++i)
        EXPECT_EQ(bodies[i]->lastUpdateMs, cases[i].stamped ? 120u : 7u) << cases[i].name;
    options = 0;
    for (QV::Lump* l : lumps) qv_Lump_Destroy(l);
}

// With the action replay recording, a body's zone planes go to the water channels (the first
// plane as "entered", a change as its difference), and each channel's call-backs play them back
// and undo them on the body's plane, zone list link and in-zone word.
class DynWaterReplay : public ::testing::Test {
protected:
    void SetUp() override
    {
        qvActionReplaySettings settings;
        settings.frames = 4;
        settings.slots = 4;
        settings.slotBytes = 512;
        ASSERT_EQ(qv_ActionReplay_Setup(settings), 0);
        ASSERT_EQ(qv_Dyn_Startup(), 0);
    }
    void TearDown() override
    {
        EXPECT_EQ(qv_Dyn_Shutdown(), 0);
        qv_ActionReplay_Shutdown();
    }
    qvInstanceLibrary library;
    qvClassRegistry registry;
};

bool SamePlane(const qvPlane& a, const qvPlane& b)
{
    return a.n.x == b.n.x && a.n.y == b.n.y && a.n.z == b.n.z && a.d == b.d;
}

TEST_F(DynWaterReplay, ZonePlanesRecordAndPlayBackOnTheFourChannels)
{
    qvReplayChannel* water[4];
    for (int i = 0; i < 4; ++i) {
        water[i] = qv_Dyn_WaterChannel(i);
        ASSERT_NE(water[i], nullptr);
        EXPECT_STREQ(water[i]->name, "DynamicsWater");
        EXPECT_EQ(water[i]->payloadSize, 16u);
        EXPECT_NE(water[i]->apply, nullptr);
        EXPECT_NE(water[i]->applyPair, nullptr);
    }
    QV::Lump* lump = qv_Lump_New("floater");
    auto* body = new qvDynSimpleObjectBackwardsCompatible;
    ASSERT_EQ(qv_DynObject_Attach(lump, body), 0);
    qvDynFaceCache cache;
    body->faceCache = &cache;

    // Recording: the physics calls the hook before it stores each new plane.
    const qvPlane first{{0, 1, 0}, 2.0f}, second{{0, 1, 0}, 2.5f};
    qv_ActionReplay_Update(); // a frame of this body's events alone
    qv_DynObject_ZonePlaneStored(nullptr, body, first, 2);
    body->supportPlane = first;
    body->hasSupportPlane = 1;
    qv_DynObject_ZonePlaneStored(nullptr, body, second, 1);
    EXPECT_EQ(qv_DynObject_FirstInZoneList(), body);
    qv_ActionReplay_Update();
    qvReplayFrameView view;
    ASSERT_TRUE(qv_ActionReplay_GetFrame(qv_ActionReplay_FrameCount() - 1, view));
    std::vector<std::pair<uint32_t, qvPlane>> events;
    for (size_t at = 0; at + 8 <= view.bytes;) {
        uint32_t number = 0, count = 0;
        std::memcpy(&number, view.events + at, 4);
        std::memcpy(&count, view.events + at + 4, 4);
        at += 8;
        for (uint32_t i = 0; i < count && at + 24 <= view.bytes; ++i, at += 24) {
            uint64_t key = 0;
            std::memcpy(&key, view.events + at, 8);
            EXPECT_EQ(key, uint64_t(reinterpret_cast<uintptr_t>(lump)));
            qvPlane p;
            std::memcpy(&p, view.events + at + 8, 16);
            events.emplace_back(number, p);
        }
    }
    ASSERT_EQ(events.size(), 2u);
    EXPECT_EQ(events[0].first, uint32_t(water[0]->number));
    EXPECT_TRUE(SamePlane(events[0].second, first));
    EXPECT_EQ(events[1].first, uint32_t(water[2]->number));
    EXPECT_TRUE(SamePlane(events[1].second, (qvPlane{{0, 0, 0}, 0.5f})));

    // Playing back, in a table: the channel, apply or undo, the record, and what the body shows.
    qv_DynObject_UnlinkZone(body);
    body->supportPlane = qvPlane{};
    body->hasSupportPlane = 0;
    body->submergedFraction = 0.5f;
    const qvPlane change = events[1].second;
    const struct {
        int channel;
        bool undo;
        const qvPlane* record;
        float planeOffset;
        int32_t inZone;
        bool linked;
    } steps[] = {
        {0, false, &first, 2.0f, 1, true},  // entered
        {0, true, &first, 2.0f, 0, true},   // entering undone: out of the zone
        {1, true, &first, 2.0f, 1, true},   // out undone: entered again
        {1, false, &first, 2.0f, 0, true},  // out
        {2, false, &change, 2.5f, 0, true}, // moved
        {2, true, &change, 2.0f, 0, true},  // moved back
        {3, false, &first, 2.0f, 0, false}, // left
        {3, true, &second, 2.5f, 1, true},  // leaving undone: entered with the record's plane
    };
    void* object = lump;
    for (const auto& step : steps) {
        if (step.undo) water[step.channel]->applyPair(step.record, nullptr, 1.0f, object);
        else water[step.channel]->apply(step.record, 1.0f, object);
        const std::string what = std::to_string(step.channel) + (step.undo ? " undone" : "");
        EXPECT_EQ(body->supportPlane.d, step.planeOffset) << what;
        EXPECT_EQ(cache.specialEnd, step.inZone) << what;
        EXPECT_EQ(body->zoneListBack != nullptr, step.linked) << what;
        if (step.channel == 3 && !step.undo) {
            EXPECT_EQ(body->submergedFraction, 0.0f);
            EXPECT_EQ(body->hasSupportPlane, 0);
        }
    }
    // A lump without a body, or no object, changes nothing.
    QV::Lump* bare = qv_Lump_New("bare");
    for (qvReplayChannel* c : water) {
        c->apply(&first, 1.0f, bare);
        c->apply(&first, 1.0f, nullptr);
        c->applyPair(&first, nullptr, 1.0f, bare);
    }
    qv_Lump_Destroy(bare);
    body->faceCache = nullptr;
    qv_Lump_Destroy(lump);
}

// In a session the tick stores and applies the states of its time; a missed-tick report with no
// state to go back to re-simulates nothing.
TEST_F(DynStartup, ASessionTickStoresItsStates)
{
    static std::vector<uint32_t> stored, applied;
    stored.clear(), applied.clear();
    qvDynNetHooks net;
    net.sessionState = [] { return 3; };
    net.storeStates = [](uint32_t t) { stored.push_back(t); };
    net.applyStates = [](uint32_t t) {
        applied.push_back(t);
        return false;
    };
    net.missedTicks = [] { return 3; };
    qv_Dyn_SetNetHooks(&net);
    EXPECT_TRUE(qv_Dyn_Tick(40, 200));
    EXPECT_EQ(stored, std::vector<uint32_t>{200});
    EXPECT_EQ(qv_Dyn_LastStoredTickMs(), 200u);
    // The clock equals the due time: re-simulation tries three states, none held.
    stored.clear(), applied.clear();
    qv_Dyn_BeforeTicks(40, 200, 1);
    EXPECT_EQ(applied, (std::vector<uint32_t>{80, 120, 160}));
    EXPECT_TRUE(stored.empty());
    // Another due time: store and apply that one.
    applied.clear();
    qv_Dyn_BeforeTicks(40, 240, 1);
    EXPECT_EQ(stored, std::vector<uint32_t>{240});
    EXPECT_EQ(applied, std::vector<uint32_t>{240});
}

// ---- Pools ---------------------------------------------------------------------------------------

class DynPools : public DynStartup {
protected:
    void SetUp() override
    {
        DynStartup::SetUp();
        qvFormDesc d;
        d.kind = QV_FORM_ALIGNED_CUBOID;
        d.box = qvBox{{-0.5f, -0.5f, -0.5f}, {0.5f, 0.5f, 0.5f}};
        qvForm* form = nullptr;
        ASSERT_EQ(qv_Form_Create(d, form), 0);
        shape.AddForm(form);
        root = qv_Lump_New("scene");
        templ = qv_Lump_New("template");
        auto* t = new qvDynSimpleObjectBackwardsCompatible;
        t->shape = &shape;
        ASSERT_EQ(qv_DynObject_Attach(templ, t), 0);
        ASSERT_EQ(qv_DynObject_SetMassProperties(templ, 7, 0, 3, nullptr, nullptr), 0);
        EXPECT_EQ(qv_DynPool_CurrentGroup(), 1); // the shared group of the start-up
        group = qv_DynPoolGroup_Create(8);
        ASSERT_EQ(group, 2);
        qv_DynPool_SetCurrentGroup(group);
        pool = qv_DynPool_Create(templ, 0x800 | 0x1000);
        ASSERT_EQ(pool, 1);
    }
    void TearDown() override
    {
        qv_Lump_Destroy(root);
        qv_Lump_Destroy(templ);
        DynStartup::TearDown();
    }
    QV::Lump* Prop(qvV3 at)
    {
        QV::Lump* l = qv_Lump_New("prop");
        l->matrix.P = at;
        qv_Lump_AttachLast(l, root);
        EXPECT_EQ(qv_DynPool_AssignLump(pool, l), 0);
        return l;
    }
    qvShape shape;
    QV::Lump* root = nullptr;
    QV::Lump* templ = nullptr;
    int group = 0, pool = 0;
};

TEST_F(DynPools, BindingCopiesTheTemplateAndReleasingGivesTheBodyBack)
{
    QV::Lump* a = Prop({1, 0, 0});
    qvDynObjectPoolGroup* g = qv_DynPoolGroup_Get(group);
    EXPECT_EQ(g->assignedCount, 1);
    EXPECT_EQ(qv_DynPool_Get(pool)->lumpCount, 1);
    QV::Lump* plain = qv_Lump_New("plain");
    EXPECT_EQ(qv_DynPool_Bind(plain, nullptr), QV_POOL_NOT_POOLED);
    EXPECT_EQ(qv_DynPool_Release(plain), QV_POOL_NOT_POOLED);
    EXPECT_EQ(qv_DynPool_Release(a), QV_POOL_NO_OBJECT);
    ASSERT_EQ(qv_DynPool_Bind(a, nullptr), QV_POOL_BOUND);
    qvPhysicsObject* body = qv_DynLump_Physics(a);
    ASSERT_NE(body, nullptr);
    EXPECT_EQ(body->mass, 7.0f);
    EXPECT_EQ(body->inertia.x, qv_DynLump_Physics(templ)->inertia.x);
    EXPECT_EQ(body->shape, &shape);
    EXPECT_EQ(body->world, qv_DynWorld_Default());
    EXPECT_EQ(body->activity & 0x1800u, 0x1800u);
    EXPECT_EQ(body->resting, 1);
    EXPECT_EQ(a->poolFlags & 0x3, 0x3);
    EXPECT_EQ(g->boundCount, 1);
    EXPECT_EQ(qv_DynPool_Bind(a, nullptr), QV_POOL_HAS_OBJECT);
    EXPECT_EQ(qv_DynPool_Release(a), QV_POOL_RELEASED);
    EXPECT_EQ(qv_DynLump_Physics(a), nullptr);
    EXPECT_EQ(body->lump, nullptr);
    EXPECT_EQ(a->poolFlags & 0x3, 0x1); // was bound, is not
    EXPECT_EQ(g->boundCount, 0);
    EXPECT_EQ(g->freeList.size(), 8u);
    // The same body comes back at the next bind.
    ASSERT_EQ(qv_DynPool_Bind(a, nullptr), QV_POOL_BOUND);
    EXPECT_EQ(qv_DynLump_Physics(a), body);
    // A lump destroyed while bound gives the body back and leaves its pool.
    qv_Lump_Destroy(a);
    EXPECT_EQ(g->boundCount, 0);
    EXPECT_EQ(g->assignedCount, 0);
    EXPECT_EQ(qv_DynPool_Get(pool)->lumpCount, 0);
    qv_Lump_Destroy(plain);
}

TEST_F(DynPools, BoundBodiesGetTheTemplatesWorldJointAndGiveItBack)
{
    qvPhysicsJoint* tj = qv_DynJoint_GetOrMake(nullptr, templ);
    ASSERT_NE(tj, nullptr);
    tj->kind = QV_JOINT_BALL;
    tj->childAnchor = {0, 1, 0};
    ASSERT_NE(qv_DynJoint_AddLimit(templ, nullptr, QV_LIMIT_CONE), nullptr);
    ASSERT_EQ(qv_DynJoint_SetAngularGivenWay(templ, nullptr), 0); // gives it a weakness record
    QV::Lump* a = Prop({5, 0, 0});
    ASSERT_EQ(qv_DynPool_Bind(a, nullptr), QV_POOL_BOUND);
    qvPhysicsObject* body = qv_DynLump_Physics(a);
    ASSERT_NE(body->jointToWorld, nullptr);
    EXPECT_NE(body->jointToWorld, tj); // its own copy
    EXPECT_EQ(body->jointToWorld->kind, QV_JOINT_BALL);
    EXPECT_EQ(qv_DynJoint_LimitCount(body->jointToWorld), 1);
    EXPECT_NE(body->jointToWorld->limits, tj->limits);
    EXPECT_EQ(body->jointToWorld->weakness, tj->weakness); // shared (property flag 0x100)
    EXPECT_EQ(body->worldAnchor.x, 5.0f);
    EXPECT_EQ(body->worldAnchor.y, 1.0f);
    ASSERT_EQ(qv_DynPool_Release(a), QV_POOL_RELEASED);
    EXPECT_EQ(body->jointToWorld, nullptr);
    ASSERT_NE(tj->weakness, nullptr); // the template keeps its record (ASan: not freed twice)
    EXPECT_EQ(tj->weakness->angularGivenWay, 1);
    // Without 0x100 the weakness record is a copy of the body's own.
    qv_DynPool_Get(pool)->propertyFlags &= ~QV_POOL_SHARE_WEAKNESS;
    ASSERT_EQ(qv_DynPool_Bind(a, nullptr), QV_POOL_BOUND);
    EXPECT_NE(qv_DynLump_Physics(a)->jointToWorld->weakness, tj->weakness);
    ASSERT_EQ(qv_DynPool_Release(a), QV_POOL_RELEASED);
    // A fixed world joint without weakness: no joint, the body is held through its parameters.
    tj->kind = QV_JOINT_FIXED;
    qv_PhysMemory_FreeWeakness(tj->weakness);
    tj->weakness = nullptr;
    ASSERT_EQ(qv_DynPool_Bind(a, nullptr), QV_POOL_BOUND);
    body = qv_DynLump_Physics(a);
    EXPECT_TRUE(body->jointToWorld == nullptr || body->jointToWorld->kind == 0);
    uintptr_t nine = 0;
    ASSERT_EQ(qv_DynCollision_Get(9, a, &nine), 0);
    EXPECT_EQ(nine, 1u);
}

// A jointed pair of templates: a part whose template hangs on its parent binds its parent first,
// and the parent brings its jointed children along.
TEST_F(DynPools, AJointedPartBindsFromItsPooledParent)
{
    QV::Lump* tChild = qv_Lump_New("template child");
    qv_Lump_AttachLast(tChild, templ);
    auto* c = new qvDynSimpleObjectBackwardsCompatible;
    c->shape = &shape;
    ASSERT_EQ(qv_DynObject_Attach(tChild, c), 0);
    ASSERT_EQ(qv_DynObject_SetMassProperties(tChild, 1, 0, 0, nullptr, nullptr), 0);
    ASSERT_EQ(qv_DynWorld_AddObject(qv_DynWorld_Default(), templ, nullptr, nullptr, 0), 0);
    ASSERT_EQ(qv_DynObject_JoinChild(templ, tChild), 0);
    ASSERT_NE(c->jointToParent, nullptr);
    const int childPool = qv_DynPool_Create(tChild, 0x800);
    ASSERT_NE(childPool, 0);
    // The parent's pool was made before the template had its child: assigning now sees the joint.
    QV::Lump* parent = Prop({0, 0, 0});
    EXPECT_NE(parent->poolFlags & QV_LUMP_POOL_WITH_CHILDREN, 0);
    QV::Lump* child = qv_Lump_New("child");
    qv_Lump_AttachLast(child, parent);
    ASSERT_EQ(qv_DynPool_AssignLump(childPool, child), 0);

    EXPECT_EQ(qv_DynPool_Bind(child, nullptr), QV_POOL_BOUND); // through the parent
    qvPhysicsObject* pb = qv_DynLump_Physics(parent);
    qvPhysicsObject* cb = qv_DynLump_Physics(child);
    ASSERT_NE(pb, nullptr);
    ASSERT_NE(cb, nullptr);
    EXPECT_EQ(cb->jointParent, parent);
    EXPECT_EQ(cb->jointToParent, c->jointToParent); // borrowed from the template
    // Releasing the parent gives both bodies back; the template's joint stays.
    EXPECT_EQ(qv_DynPool_Release(parent), QV_POOL_RELEASED);
    EXPECT_EQ(qv_DynLump_Physics(child), nullptr);
    EXPECT_EQ(qv_DynLump_Physics(parent), nullptr);
    EXPECT_NE(c->jointToParent, nullptr);
    qv_DynPool_Delete(childPool);
}

TEST_F(DynPools, AThousandPropsKeepOnlyTheTouchedBoundAndAnEmptyGroupSaysExhausted)
{
    static int exhausted = 0;
    exhausted = 0;
    qv_DynPool_Get(pool)->callbacks.exhausted = [](int, QV::Lump*) { ++exhausted; };
    std::vector<QV::Lump*> props;
    for (int i = 0; i < 1000; ++i) props.push_back(Prop({float(i), 0, 0}));
    qvDynObjectPoolGroup* g = qv_DynPoolGroup_Get(group);
    EXPECT_EQ(g->assignedCount, 1000);
    for (int i = 0; i < 8; ++i) EXPECT_EQ(qv_DynPool_Bind(props[size_t(i) * 100], nullptr), QV_POOL_BOUND);
    EXPECT_EQ(qv_DynPool_Bind(props[999], nullptr), QV_POOL_EXHAUSTED);
    EXPECT_EQ(exhausted, 1);
    EXPECT_EQ(g->boundCount, 8);
    // A pool that ranks its lumps takes over the lowest-ranked bound body below the asking one.
    qv_DynPool_Get(pool)->callbacks.priority = [](QV::Lump* l, int) { return l->matrix.P.x; };
    EXPECT_EQ(qv_DynPool_Bind(props[999], nullptr), QV_POOL_BOUND);
    EXPECT_EQ(qv_DynLump_Physics(props[700]), nullptr); // the last one ranked below 999
    EXPECT_NE(qv_DynLump_Physics(props[999]), nullptr);
    EXPECT_EQ(qv_DynPool_Bind(props[1], nullptr), QV_POOL_BOUND); // over props[0], ranked 0
    EXPECT_EQ(qv_DynLump_Physics(props[0]), nullptr);
    EXPECT_EQ(qv_DynPool_Bind(Prop({-5, 0, 0}), nullptr), QV_POOL_EXHAUSTED); // nothing ranks lower
    EXPECT_EQ(g->boundCount, 8);
    int bodies = 0;
    for (QV::Lump* l : props) bodies += qv_DynLump_Physics(l) != nullptr;
    EXPECT_EQ(bodies, 8);
}

TEST_F(DynPools, TheSweepTakesAQuarterAFrameAndReleasesAnUncoveredRestingBody)
{
    std::vector<QV::Lump*> props;
    for (int i = 0; i < 8; ++i) props.push_back(Prop({float(i) * 10, 0, 0}));
    for (QV::Lump* l : props) ASSERT_EQ(qv_DynPool_Bind(l, nullptr), QV_POOL_BOUND);
    qvDynObjectPoolGroup* g = qv_DynPoolGroup_Get(group);
    // Bodies 1 and 5 keep moving: the first sweep examines them and keeps them.
    qv_DynLump_Physics(props[1])->resting = 0;
    qv_DynLump_Physics(props[5])->resting = 0;
    const int before = qv_DynPool_SweepPhase();
    std::vector<int> phases;
    for (int i = 0; i < 4; ++i) {
        qv_DynPool_Sweep();
        phases.push_back(qv_DynPool_SweepPhase());
    }
    EXPECT_EQ(phases, (std::vector<int>{(before + 1) % 4, (before + 2) % 4, (before + 3) % 4, before}));
    // Every resting, uncovered body went back; the two moving ones stay bound.
    EXPECT_EQ(g->boundCount, 2);
    EXPECT_NE(qv_DynLump_Physics(props[1]), nullptr);
    EXPECT_NE(qv_DynLump_Physics(props[5]), nullptr);
    // A body fallen out of the world is released and marked.
    qvPhysicsObject* fallen = qv_DynLump_Physics(props[1]);
    fallen->physicsMatrix.P.y = -INFINITY;
    for (int i = 0; i < 4; ++i) qv_DynPool_Sweep();
    EXPECT_EQ(qv_DynLump_Physics(props[1]), nullptr);
    EXPECT_NE(props[1]->poolFlags & QV_LUMP_POOL_OUT_OF_WORLD, 0);
    EXPECT_EQ(props[1]->matrix.P.y, -1000.0f);
}

// What the sweep releases: a table of bodies and what they keep. An awake watcher's face cache
// covers x 45..55 (and nothing else); every body lies well outside it unless its region is in.
TEST_F(DynPools, TheSweepFollowsTheBodysFlagsRingAndRegion)
{
    QV::Lump* watcher = qv_Lump_New("watcher");
    auto* w = new qvDynSimpleObjectBackwardsCompatible;
    w->shape = &shape;
    ASSERT_EQ(qv_DynObject_Attach(watcher, w), 0);
    ASSERT_EQ(qv_DynObject_SetMassProperties(watcher, 1, 0, 0, nullptr, nullptr), 0);
    const qvV3 far{0, 100, 0};
    ASSERT_EQ(qv_DynWorld_AddObject(qv_DynWorld_Default(), watcher, &far, nullptr, 0x1), 0);
    qvDynFaceCache cache;
    cache.valid = 1;
    cache.cacheInverse = qv_M34_Identity();
    cache.cachedBox = qvBox{{45, -5, -5}, {55, 5, 5}};
    w->faceCache = &cache;
    w->resting = 0;

    qvShape crushed;
    qvFormDesc d;
    d.kind = QV_FORM_CRUSHABLE_CUBOID;
    d.box = qvBox{{-0.5f, -0.5f, -0.5f}, {0.5f, 0.5f, 0.5f}};
    qvForm* form = nullptr;
    ASSERT_EQ(qv_Form_Create(d, form), 0);
    crushed.AddForm(form);
    qvPhysicsObject partner; // an island partner that holds pair statistics
    partner.pairCount = 1;
    const qvBox unit{{-0.5f, -0.5f, -0.5f}, {0.5f, 0.5f, 0.5f}};
    qvM34 memberAt = qv_M34_Identity();
    memberAt.P = {50, 0, 0};
    qvCollisionOctreeMember member;
    member.box = &unit;
    member.matrix = &memberAt;

    enum Setting { Plain,
                   Skipped,
                   AlwaysAwake,
                   RingWithPairs,
                   Crushed,
                   SweptIn,
                   MemberBoxIn,
                   MemberJoined };
    const struct {
        Setting setting;
        bool staysBound;
    } cases[] = {
        {Plain, false},
        {Skipped, true},
        {AlwaysAwake, false},
        {RingWithPairs, true},
        {Crushed, true},
        {SweptIn, true},
        {MemberBoxIn, true},
        {MemberJoined, true},
    };
    std::vector<QV::Lump*> props;
    for (size_t i = 0; i < std::size(cases); ++i) {
        props.push_back(Prop({float(i) * 100 + 200, 0, 0}));
        ASSERT_EQ(qv_DynPool_Bind(props.back(), nullptr), QV_POOL_BOUND);
        qvPhysicsObject* b = qv_DynLump_Physics(props.back());
        b->resting = 1;
        b->swept = qvBox{b->physicsMatrix.P, b->physicsMatrix.P}; // where the frame last saw it
        switch (cases[i].setting) {
        case Plain: break;
        case Skipped: b->flags |= 0x8000000; break;
        case AlwaysAwake:
            b->flags |= 0x10000000;
            b->resting = 0;
            break;
        case RingWithPairs:
            b->nextInRing = &partner;
            partner.nextInRing = b;
            break;
        case Crushed: b->shape = &crushed; break;
        case SweptIn: b->swept = qvBox{{49, -1, -1}, {51, 1, 1}}; break;
        case MemberBoxIn: // the member's box moved by its matrix's position
            b->flags |= 0x20000000;
            props.back()->collisionTree = &member;
            break;
        case MemberJoined: // out of the frame's list: its placed bounds joined with the member's box
            b->activity &= ~0x800u;
            props.back()->collisionTree = &member;
            break;
        }
    }
    EXPECT_EQ(qv_DynPool_Release(props[Crushed]), QV_POOL_CRUSHED);
    for (int i = 0; i < 4; ++i) qv_DynPool_Sweep();
    for (size_t i = 0; i < std::size(cases); ++i)
        EXPECT_EQ(qv_DynLump_Physics(props[i]) != nullptr, cases[i].staysBound) << "case " << i;
    // Put back what the fixture's lumps must not free.
    for (QV::Lump* l : props) {
        l->collisionTree = nullptr;
        if (qvPhysicsObject* b = qv_DynLump_Physics(l)) {
            if (b->shape == &crushed) b->shape = &shape;
            if (b->nextInRing == &partner) b->nextInRing = b;
        }
    }
    w->faceCache = nullptr;
    qv_Lump_Destroy(watcher);
}

// A pool deleted while one of its lumps is bound (an accessory type going away): the lump gives
// its body back and leaves the pool, and no body of the group keeps the template's shape.
TEST_F(DynPools, DeletingAPoolReleasesItsBoundLumpsAndForgetsItsShape)
{
    QV::Lump* bound = Prop({0, 0, 0});
    QV::Lump* idle = Prop({10, 0, 0});
    ASSERT_EQ(qv_DynPool_Bind(bound, nullptr), QV_POOL_BOUND);
    ASSERT_EQ(qv_DynPool_Bind(idle, nullptr), QV_POOL_BOUND);
    ASSERT_EQ(qv_DynPool_Release(idle), QV_POOL_RELEASED);
    qv_DynPool_Delete(pool);
    EXPECT_EQ(qv_DynLump_Physics(bound), nullptr);
    EXPECT_EQ(bound->poolNumber, 0);
    qvDynObjectPoolGroup* g = qv_DynPoolGroup_Get(group);
    ASSERT_NE(g, nullptr);
    EXPECT_EQ(g->boundCount, 0);
    for (qvPhysicsObject* body : g->objects) EXPECT_NE(body->shape, &shape);
}

TEST_F(DynPools, CollectionReportsOrBindsAPooledLumpInTheBox)
{
    QV::Lump* prop = Prop({3, 0, 0});
    qvBox near{{2, -1, -1}, {4, 1, 1}}, far{{20, -1, -1}, {22, 1, 1}};
    qvDynFaceQuery query;
    ASSERT_TRUE(qv_DynFace_SetQueryBox(query, &far, nullptr));
    EXPECT_EQ(qv_DynFace_CollectFromLumpTree(root, query, nullptr, nullptr, 0, 0, 0, 0, -1), 0);
    ASSERT_TRUE(qv_DynFace_SetQueryBox(query, &near, nullptr));
    EXPECT_EQ(qv_DynFace_CollectFromLumpTree(root, query, nullptr, nullptr, 0, 0, 0, 0, -1), QV_COLLECT_POOLED_FOUND);
    EXPECT_EQ(qv_DynLump_Physics(prop), nullptr);
    EXPECT_EQ(qv_DynFace_CollectFromLumpTree(root, query, nullptr, nullptr, 0, 0, 0, 0, reinterpret_cast<intptr_t>(templ)),
              0);
    EXPECT_NE(qv_DynLump_Physics(prop), nullptr); // bound for the binder
}

// A body sliding over a floor binds the pooled props its face cache reaches while the physics
// frame runs; they join the world's physics list and the frame goes on.
TEST_F(DynPools, AMovingBodysCacheBindsPropsDuringTheFrame)
{
    QV::Lump* floor = ModelLump(MakeMesh(FloorTriangles(10, 2, 0)), root, qv_M34_Identity(), "floor");
    (void)floor;
    std::vector<QV::Lump*> props;
    for (int i = 0; i < 5; ++i) props.push_back(Prop({1.5f + i * 1.2f, 0.5f, 0}));
    QV::Lump* mover = qv_Lump_New("mover");
    auto* body = new qvDynSimpleObjectBackwardsCompatible;
    body->shape = &shape;
    ASSERT_EQ(qv_DynObject_Attach(mover, body), 0);
    ASSERT_EQ(qv_DynObject_SetMassProperties(mover, 1, 0, 0, nullptr, nullptr), 0);
    qvM34 at = qv_M34_Identity();
    at.P = {-2, 0.5f, 0};
    qv_DynObject_PlaceAt(mover, at);
    ASSERT_EQ(qv_DynWorld_AddObject(qv_DynWorld_Default(), mover, nullptr, nullptr, 0x800 | 0x1000), 0);
    ASSERT_EQ(qv_DynCollision_SetCacheRootExplicitly(mover, root), 0);
    body->start = mover->matrix;
    body->resting = 0;
    body->velocity = {4, 0, 0};
    for (int tick = 1; tick <= 20; ++tick) qv_Dyn_StepWorld(uint32_t(tick) * 40, 40);
    int bound = 0;
    for (QV::Lump* l : props) bound += qv_DynLump_Physics(l) != nullptr;
    EXPECT_GT(bound, 0);
    EXPECT_EQ(qv_DynPoolGroup_Get(group)->boundCount, bound);
    qv_Lump_Destroy(mover);
}

// The replay's pool records played back: a bind forwards binds the recorded body, backwards it
// unbinds; the level record enables and disables; a velocity record sets the velocity.
TEST_F(DynPools, PlayedBackRecordsBindUnbindEnableAndMove)
{
    QV::Lump* a = Prop({2, 0, 0});
    qvDynObjectPoolGroup* g = qv_DynPoolGroup_Get(group);
    qvPhysicsObject* chosen = g->objects[5];
    uint8_t record[12] = {1, 1};
    const uint32_t handle = qv_DynPool_Handle(chosen);
    EXPECT_EQ(handle, uint32_t(group) << 16 | 5u);
    EXPECT_EQ(qv_DynPool_FromHandle(handle), chosen);
    std::memcpy(record + 4, &handle, 4);
    qv_DynPool_ApplyBindRecord(record, 1.0f, a);
    EXPECT_EQ(qv_DynLump_Physics(a), chosen);
    const uint16_t v[3] = {0, 32767, 65535};
    qv_DynPool_ApplyVelocityRecord(v, 1.0f, a);
    EXPECT_NEAR(chosen->velocity.x, -500, 0.02f);
    EXPECT_NEAR(chosen->velocity.z, 500, 0.02f);
    qv_DynPool_ApplyBindRecord(record, -1.0f, a); // the bind played backwards
    EXPECT_EQ(qv_DynLump_Physics(a), nullptr);
    EXPECT_EQ(g->boundCount, 0);
    qv_DynPool_ApplyLevelRecord(nullptr, -1.0f, a);
    EXPECT_EQ(a->flags & LUMP_ACTIVE, 0u);
    EXPECT_EQ(qv_DynPool_Bind(a, nullptr), QV_POOL_HAS_OBJECT); // disabled
    qv_DynPool_ApplyLevelRecord(nullptr, 1.0f, a);
    EXPECT_EQ(qv_DynPool_Bind(a, nullptr), QV_POOL_BOUND);
    record[4] = 0xFF; // no such body
    qv_DynPool_Release(a);
    qv_DynPool_ApplyBindRecord(record, 1.0f, a);
    EXPECT_EQ(qv_DynLump_Physics(a), nullptr);
}

TEST(DynPoolCodec, VelocityRecordsDecodeOverTheirRange)
{
    const struct {
        uint16_t in[3];
        qvV3 out;
    } cases[] = {{{0, 32767, 65535}, {-500, 0, 500}}, {{65535, 0, 32768}, {500, -500, 0}}};
    for (const auto& c : cases) {
        const qvV3 v = qv_DynPool_DecodeVelocity(c.in);
        EXPECT_NEAR(v.x, c.out.x, 0.02f);
        EXPECT_NEAR(v.y, c.out.y, 0.02f);
        EXPECT_NEAR(v.z, c.out.z, 0.02f);
    }
}

// ---- The scene reader's collision tree ---------------------------------------------------------

TEST_F(DynStartup, SceneCollisionTreesAttachToTheirLumpAndRefusedBytesFailTheStream)
{
    SoupScene scene(300);
    qvCollisionOctree* built = qv_CollisionOctree_Build(scene.root);
    ASSERT_NE(built, nullptr);
    qvSceneWriter w;
    ASSERT_EQ(qv_CollisionOctree_Write(*built, 5, true, w), 0);
    qv_CollisionOctree_Destroy(built);
    const std::vector<uint8_t> bytes = w.bytes;

    qvSceneStream good(bytes.data(), bytes.size());
    void* tree = qv_Dyn_ReadSceneCollisionTree(good, -1, scene.root);
    ASSERT_NE(tree, nullptr);
    EXPECT_FALSE(good.failed);
    EXPECT_EQ(scene.root->collisionTree, tree);
    EXPECT_NE(scene.root->flags & LUMP_HAS_COLLISION, 0u);
    EXPECT_TRUE(static_cast<qvCollisionOctree*>(tree)->attached); // freed with its lump (ASan)

    for (size_t cut : {size_t(0), size_t(4), bytes.size() / 2, bytes.size() - 1}) {
        QV::Lump* other = qv_Lump_New("other");
        qvSceneStream bad(bytes.data(), cut);
        EXPECT_EQ(qv_Dyn_ReadSceneCollisionTree(bad, -1, scene.root), nullptr) << cut;
        EXPECT_TRUE(bad.failed) << cut;
        qv_Lump_Destroy(other);
    }
    EXPECT_EQ(scene.root->collisionTree, tree); // a refused tree leaves the attached one
}

} // namespace

// ---- Extrapolation, the matrix codec, small queries -------------------------------------------

namespace {

struct BodyOnLump {
    QV::Lump* lump = qv_Lump_New("body");
    qvPhysicsObject* body = new qvDynSimpleObjectBackwardsCompatible;
    BodyOnLump() { EXPECT_EQ(qv_DynObject_Attach(lump, body), 0); }
    ~BodyOnLump() { qv_Lump_Destroy(lump); }
};

qvM34 Turn(float yaw, float pitch, qvV3 at)
{
    qvM34 m;
    qv_M34_FromEuler(yaw, pitch, 0, m);
    m.P = at;
    return m;
}

} // namespace

TEST_F(DynStartup, RenderedMatricesGoBackAlongTheVelocities)
{
    BodyOnLump b;
    b.body->activity |= 0x4000;
    b.body->centreOfMass = {0, 1, 0};
    const qvM34 physics = Turn(20, 0, {5, 6, 7});
    const struct {
        qvV3 v, w;
        float t;
        qvV3 position; // expected position
        bool turned;
    } cases[] = {
        {{10, 0, 0}, {}, 0.02f, {4.8f, 6, 7}, false},    // 0.2 behind
        {{}, {}, 0.02f, {5, 6, 7}, false},               // at rest: the physics matrix
        {{}, {0, 0.001f, 0}, 0.02f, {5, 6, 7}, false},   // an angle below 0.0001: untouched
        {{0, -3, 0}, {0, 0, 0}, 0.0f, {5, 6, 7}, false}, // no extrapolation time: a plain copy
    };
    for (const auto& c : cases) {
        b.body->velocity = c.v;
        b.body->startAngularVelocity = c.w;
        qv_Dyn_SetExtrapolationTime(c.t);
        qv_DynObject_PlaceAt(b.lump, physics);
        ASSERT_EQ(qv_DynObject_RenderMatrix(b.lump), 0);
        EXPECT_NEAR(b.lump->matrix.P.x, c.position.x, 1e-5f);
        EXPECT_NEAR(b.lump->matrix.P.y, c.position.y, 1e-5f);
        EXPECT_NEAR(b.lump->matrix.P.z, c.position.z, 1e-5f);
        EXPECT_EQ(b.lump->matrix.X.x, physics.X.x);
    }
    // A real spin turns the body back about its centre of mass, which stays where it was.
    b.body->velocity = {};
    b.body->startAngularVelocity = {0, 0, 5};
    qvM34 out;
    qv_DynObject_ExtrapolateMatrixBy(*b.body, 0.04f, out, physics);
    qvV3 before, after;
    qv_M34_TransformPoint(physics, b.body->centreOfMass, before);
    qv_M34_TransformPoint(out, b.body->centreOfMass, after);
    EXPECT_NEAR(after.x, before.x, 1e-4f);
    EXPECT_NEAR(after.y, before.y, 1e-4f);
    EXPECT_NEAR(after.z, before.z, 1e-4f);
    EXPECT_GT(std::fabs(out.X.y - physics.X.y), 0.05f); // turned by 0.2 rad
    qv_Dyn_SetExtrapolationTime(0);
}

TEST_F(DynStartup, TheMatrixSampleRoundTripsAndPairsGiveVelocities)
{
    for (const qvM34& m : {qv_M34_Identity(), Turn(30, 10, {1, 2, 3}), Turn(-170, 80, {-1e4f, 0.125f, 3e-3f}),
                           Turn(90, -45, {0, 0, 0})}) {
        uint8_t sample[QV_DYN_MATRIX_SAMPLE] = {};
        qv_DynReplay_WriteMatrix(nullptr, sample, &m, sizeof sample, sizeof m);
        qvM34 back;
        qv_DynReplay_ReadMatrix(nullptr, &back, sample, sizeof back, sizeof sample);
        EXPECT_EQ(back.P.x, m.P.x);
        EXPECT_EQ(back.P.y, m.P.y);
        EXPECT_EQ(back.P.z, m.P.z);
        const qvV3* rows[3][2] = {{&back.X, &m.X}, {&back.Y, &m.Y}, {&back.Z, &m.Z}};
        for (auto& r : rows) {
            EXPECT_NEAR(r[0]->x, r[1]->x, 2e-4f);
            EXPECT_NEAR(r[0]->y, r[1]->y, 2e-4f);
            EXPECT_NEAR(r[0]->z, r[1]->z, 2e-4f);
        }
        float x = 0;
        std::memcpy(&x, sample + 8, 4);
        EXPECT_EQ(x, m.P.x); // bytes 8..19: the position
    }
    BodyOnLump b;
    qvDynRef* ref = qv_DynLump_Ref(b.lump);
    qvM34 a = qv_M34_Identity(), c = qv_M34_Identity();
    c.P = {0.1f, 0, 0};
    qv_DynReplay_ApplyMatrixPair(ref, QV_DYN_ATTR_PHYSICS_MATRIX, &a, &c);
    EXPECT_NEAR(b.body->velocity.x, 2.5f, 1e-4f); // from the second to the first
    qv_DynReplay_ApplyMatrixSample(ref, QV_DYN_ATTR_PHYSICS_MATRIX, &c, &a);
    EXPECT_NEAR(b.body->velocity.x, -2.5f, 1e-4f); // from the current to the decoded
    b.body->startAngularVelocity = {1, 2, 3};
    qv_DynReplay_ApplyMatrixPair(ref, QV_DYN_ATTR_PHYSICS_MATRIX, nullptr, &c);
    EXPECT_EQ(b.body->velocity.x, 0.0f);
    EXPECT_EQ(b.body->startAngularVelocity.z, 0.0f);
}

TEST_F(DynStartup, SmallQueriesAndTheRadiusQuery)
{
    EXPECT_EQ(qv_Dyn_GetTickPeriod(), 40);
    EXPECT_EQ(qv_Dyn_GetStepLength(), 0.04f);
    qv_Dyn_SetTime(80);
    qv_Dyn_Tick(40, 80);
    EXPECT_TRUE(qv_Dyn_IsBehindLastTick());
    qv_Dyn_SetTime(120);
    EXPECT_FALSE(qv_Dyn_IsBehindLastTick());

    BodyOnLump b;
    ASSERT_EQ(qv_DynWorld_AddObject(qv_DynWorld_Default(), b.lump, nullptr, nullptr, 0x1), 0);
    EXPECT_EQ(qv_DynObject_GetWorld(b.lump), qv_DynWorld_Default());
    EXPECT_EQ(qv_DynObject_Delete(b.body), 218); // in a world: kept
    EXPECT_EQ(qv_DynObject_Delete(nullptr), 212);
    const float plane[4] = {0, 1, 0, 2};
    b.lump->matrix.P.y = 2;
    EXPECT_TRUE(qv_Lump_PositionAbovePlane(plane, b.lump));
    b.lump->matrix.P.y = 1.9f;
    EXPECT_FALSE(qv_Lump_PositionAbovePlane(plane, b.lump));

    // Near, far, a body's lump and the model below it (never reported).
    QV::Lump* root = qv_Lump_New("root");
    const std::vector<Tri> tri{Tri{{0, 0, 0}, {1, 0, 0}, {0, 0, 1}}};
    qvM34 at = qv_M34_Identity();
    QV::Lump* nearLump = ModelLump(MakeMesh(tri), root, at, "near");
    at.P = {50, 0, 0};
    ModelLump(MakeMesh(tri), root, at, "far");
    at.P = {0.5f, 0, 0};
    QV::Lump* carrier = ModelLump(MakeMesh(tri), root, at, "carrier");
    ModelLump(MakeMesh(tri), carrier, qv_M34_Identity(), "under");
    ASSERT_EQ(qv_DynObject_Attach(carrier, new qvDynSimpleObjectBackwardsCompatible), 0);
    QV::Lump* head = nullptr;
    const qvBox box{{-100, -100, -100}, {100, 100, 100}};
    EXPECT_EQ(qv_Lump_RadiusQuery(root, qvV3{0.5f, 0.5f, 0.5f}, 1.0f, box, nullptr, &head), 1);
    EXPECT_EQ(head, nearLump);
    head = nullptr;
    EXPECT_EQ(qv_Lump_RadiusQuery(root, qvV3{50.5f, 0.2f, 0.5f}, 0.5f, box, nullptr, &head), 1);
    EXPECT_STREQ(head->name, "far");
    qv_Lump_Destroy(root);
}

// The radius query's two model paths over a small scene: a lump naming a model by its model-table
// index is tested in its own space whatever matrix is given, and that model wins over the lump's
// object; a lump whose object is a model is carried by the given matrix (its own without one);
// an index whose model has gone falls back to the object, and a lump with neither is not tested;
// nothing at or below a body is reported. Clones name the same model.
TEST_F(DynStartup, TheRadiusQueryThroughTheModelTable)
{
    const std::vector<Tri> tri{Tri{{0, 0, 0}, {1, 0, 0}, {0, 0, 1}}};
    auto boxed = [&](float half, bool centred) {
        QV::Model* m = MakeMesh(tri);
        m->boxMin = centred ? qvV3{-half, -half, -half} : qvV3{0, 0, 0};
        m->boxMax = centred ? qvV3{half, half, half} : qvV3{1, 1, 1};
        return m;
    };
    QV::Model* unit = boxed(0, false); // the test's reference keeps it alive
    const uint16_t index = qv_ModelTable_Enter(unit);
    ASSERT_NE(index, 0);
    EXPECT_EQ(qv_ModelTable_Enter(unit), index); // once only
    EXPECT_EQ(qv_ModelTable_Get(index), unit);
    EXPECT_EQ(qv_ModelTable_Get(0), nullptr);
    EXPECT_EQ(qv_ModelTable_Get(0xFFFF), nullptr);
    EXPECT_EQ(qv_ModelTable_Enter(nullptr), 0);
    QV::Model* gone = boxed(0, false);
    const uint16_t goneIndex = qv_ModelTable_Enter(gone);
    ASSERT_NE(goneIndex, 0);
    EXPECT_NE(goneIndex, index);
    gone->Release();
    EXPECT_EQ(qv_ModelTable_Get(goneIndex), nullptr); // the slot stays empty
    QV::Model* later = boxed(0, false);
    EXPECT_GT(qv_ModelTable_Enter(later), goneIndex); // indices are never given twice
    later->Release();

    QV::Lump* root = qv_Lump_New("root");
    auto place = [&](const char* name, QV::Model* object, uint16_t modelIndex, float x, QV::Lump* parent) {
        qvM34 at = qv_M34_Identity();
        at.P = {x, 0, 0};
        QV::Lump* l = object ? ModelLump(object, parent, at, name) : qv_Lump_New(name);
        if (!object) {
            l->matrix = at;
            qv_Lump_AttachLast(l, parent);
        }
        l->modelIndex = modelIndex;
        return l;
    };
    QV::Lump* indexed = place("indexed", nullptr, index, 10, root);
    place("object", boxed(0, false), 0, 20, root);
    place("both", boxed(5, true), index, 30, root); // the object's box reaches 5 round its lump
    place("gone", nullptr, goneIndex, 40, root);
    place("gone+object", boxed(0, false), goneIndex, 50, root);
    place("neither", nullptr, 0, 60, root);
    QV::Lump* carrier = place("carrier", boxed(0, false), index, 70, root);
    place("under", nullptr, index, 0, carrier); // would hit round the origin in its own space
    ASSERT_EQ(qv_DynObject_Attach(carrier, new qvDynSimpleObjectBackwardsCompatible), 0);

    qvM34 shifted = qv_M34_Identity();
    shifted.P = {100, 0, 0};
    const qvBox box{{-1000, -1000, -1000}, {1000, 1000, 1000}};
    struct Case {
        const char* what;
        qvV3 point;
        float radius;
        const qvM34* matrix;
        std::vector<std::string> hits; // sorted
    };
    const Case cases[] = {
        {"inside the indexed model", {10.5f, 0.5f, 0.5f}, 0.1f, nullptr, {"indexed"}},
        {"0.5 above it, radius 0.4", {10.5f, 1.5f, 0.5f}, 0.4f, nullptr, {}},
        {"0.5 above it, radius 0.6", {10.5f, 1.5f, 0.5f}, 0.6f, nullptr, {"indexed"}},
        {"the index ignores the given matrix", {10.5f, 0.5f, 0.5f}, 0.1f, &shifted, {"indexed"}},
        {"an object's model in its own space", {20.5f, 0.5f, 0.5f}, 0.1f, nullptr, {"object"}},
        {"the index's box, not the object's", {34.0f, 0.5f, 0.5f}, 1.0f, nullptr, {}},
        {"inside the index's box", {30.5f, 0.5f, 0.5f}, 0.1f, nullptr, {"both"}},
        {"a gone model without an object", {40.5f, 0.5f, 0.5f}, 0.1f, nullptr, {}},
        {"a gone model falls back to the object", {50.5f, 0.5f, 0.5f}, 0.1f, nullptr, {"gone+object"}},
        {"neither model nor index", {60.5f, 0.5f, 0.5f}, 0.1f, nullptr, {}},
        {"a body's lump and what is below it", {70.5f, 0.5f, 0.5f}, 1.0f, nullptr, {}},
        {"below a body, in its own space", {0.5f, 0.5f, 0.5f}, 1.0f, nullptr, {}},
        {"objects carried by the given matrix", {100.5f, 0.5f, 0.5f}, 0.1f, &shifted, {"gone+object", "object"}},
        {"everything in reach", {35.0f, 0.5f, 0.5f}, 30.0f, nullptr, {"both", "gone+object", "indexed", "object"}},
    };
    for (const Case& c : cases) {
        QV::Lump* head = nullptr;
        const int count = qv_Lump_RadiusQuery(root, c.point, c.radius, box, c.matrix, &head);
        std::vector<std::string> hits;
        for (QV::Lump* l = head; l; l = l->collectNext) hits.emplace_back(l->name);
        std::sort(hits.begin(), hits.end());
        EXPECT_EQ(count, int(hits.size())) << c.what;
        EXPECT_EQ(hits, c.hits) << c.what;
    }

    QV::Lump* copy = qv_Lump_New();
    qv_Lump_Clone(copy, indexed);
    EXPECT_EQ(copy->modelIndex, index);
    qv_Lump_Destroy(copy);
    qv_Lump_Destroy(root);
    unit->Release();
}

// The accessors the rest of the engine reaches bodies through: a new simple object on a lump
// borrowing its shape, the physics class, the shape's volume and its replacement, recording marks,
// flags, removal, one world's frame whether active or not, the frame-update occasion, octree
// members taken out and put back, and the turn of three points.
TEST_F(DynStartup, TheBodyAccessors)
{
    qvShape shape;
    qvFormDesc d;
    d.kind = QV_FORM_ALIGNED_CUBOID;
    d.box = qvBox{{-0.5f, -1, -1.5f}, {0.5f, 1, 1.5f}};
    qvForm* form = nullptr;
    ASSERT_EQ(qv_Form_Create(d, form), 0);
    shape.AddForm(form);

    QV::Lump* lump = qv_Lump_New("accessed");
    EXPECT_FALSE(qv_DynObject_IsPhysical(lump));
    EXPECT_EQ(qv_DynObject_ShapeVolume(lump), 0.0f);
    ASSERT_EQ(qv_DynObject_AttachNew(lump, &shape), lump);
    EXPECT_EQ(qv_DynObject_AttachNew(lump, &shape), nullptr) << "one body a lump";
    qvPhysicsObject* body = qv_DynLump_Physics(lump);
    ASSERT_NE(body, nullptr);
    EXPECT_EQ(body->shape, &shape);
    EXPECT_EQ(body->collisionDelegate, nullptr);
    EXPECT_TRUE(qv_DynObject_IsPhysical(lump));
    EXPECT_EQ(qv_Lump_ElementRef(lump), qv_DynLump_Ref(lump));
    EXPECT_FLOAT_EQ(qv_DynObject_ShapeVolume(lump), 6.0f);

    // An owned shape goes with its replacement; a borrowed one stays the caller's.
    auto* owned = new qvShape;
    qvForm* ownedForm = nullptr;
    ASSERT_EQ(qv_Form_Create(d, ownedForm), 0);
    owned->AddForm(ownedForm);
    qv_DynObject_SetShape(body, owned);
    body->ownership |= QV_DYN_OWN_SHAPE;
    qv_DynObject_SetShape(body, &shape); // frees owned (the sanitizer build sees a leak otherwise)
    EXPECT_EQ(body->shape, &shape);
    EXPECT_EQ(body->ownership & QV_DYN_OWN_SHAPE, 0u);
    qv_DynObject_SetShape(body, &shape);
    EXPECT_EQ(body->shape, &shape);

    qvDynRef* ref = qv_DynLump_Ref(lump);
    EXPECT_EQ(qv_DynObject_StartRecording(lump), 0) << "the replay is off: nothing written";
    EXPECT_NE(ref->element->flags & QV_DYN_ELEMENT_RECORDED, 0u);
    EXPECT_EQ(qv_DynObject_StopRecording(lump), 0);
    EXPECT_EQ(ref->element->flags & QV_DYN_ELEMENT_RECORDED, 0u);
    QV::Lump* bare = qv_Lump_New("bare");
    EXPECT_EQ(qv_DynObject_StartRecording(bare), QV_ERR_INVALID_PARAM);
    EXPECT_FALSE(qv_Lump_OctreeMemberPlace(bare));
    qv_Lump_OctreeMemberRemove(bare); // no member: nothing
    qv_Lump_Destroy(bare);

    // One world's frame runs whether or not the world is active; the step's walk skips it.
    qv_DynObject_SetMassProperties(lump, 2, 0, 0, nullptr, nullptr);
    qvDynWorld* world = qv_DynWorld_Default();
    ASSERT_EQ(qv_DynWorld_AddObject(world, lump, nullptr, nullptr, 0x1), 0);
    EXPECT_EQ(qv_DynObject_SetFlagsTo(0x1 | 0x800, lump), 0);
    EXPECT_EQ(qv_DynObject_GetFlags(lump), 0x1u | 0x800u);
    ASSERT_EQ(world->physics, body);
    world->active = false;
    body->velocity = {1, 0, 0};
    body->physicsMatrix = lump->matrix;
    qv_DynWorld_RunPhysics();
    EXPECT_EQ(body->physicsMatrix.P.x, 0.0f);
    qv_DynWorld_RunPhysicsOf(world);
    EXPECT_NEAR(body->physicsMatrix.P.x, 0.04f, 1e-5f);
    EXPECT_NE(world->faceStore, nullptr);
    world->active = true;

    // The frame-update occasion runs the calls queued on it.
    static int calls;
    calls = 0;
    ASSERT_NE(qv_DynBehaviours_QueueCall(ref, DynHook_FrameUpdate,
                                         [](qvDynRef*, qvDynLinkType*) {
                                             ++calls;
                                             return calls == 2;
                                         }),
              nullptr);
    for (int i = 0; i < 3; ++i) EXPECT_EQ(qv_Dyn_RunFrameUpdateHook(), 0);
    EXPECT_EQ(calls, 2) << "the call ends itself on its second run";
    EXPECT_EQ(qv_Dyn_RigsTickStart(), 0);

    EXPECT_EQ(qv_DynObject_RemoveTreeOf(lump), 0);
    EXPECT_EQ(qv_DynObject_GetWorld(lump), nullptr);
    qv_DynObject_Detach(lump);
    delete body;
    qv_Lump_Destroy(lump);

    // A member out of its octree is found by no box query until it is placed again.
    QV::Lump* root = qv_Lump_New("root");
    ModelLump(MakeMesh({Tri{{0, 0, 0}, {1, 0, 0}, {0, 0, 1}}}), root, qv_M34_Identity(), "floor");
    QV::Lump* member = qv_Lump_New("member");
    qv_Lump_AttachLast(member, root);
    qvCollisionOctree* octree = qv_CollisionOctree_Build(root);
    ASSERT_NE(octree, nullptr);
    qv_CollisionOctree_Attach(root, octree);
    const qvBox memberBox{{0.1f, -0.1f, 0.1f}, {0.3f, 0.1f, 0.3f}};
    ASSERT_NE(qv_CollisionOctree_AddMember(member, &memberBox, &qv_M34_Identity()), nullptr);
    const auto membersFound = [&] {
        int found = 0;
        qv_CollisionOctree_QueryBox(
            octree, qvBox{{-1, -1, -1}, {2, 1, 2}}, nullptr, nullptr, nullptr, nullptr,
            [](qvCollisionOctreeMember&, void* user) {
                ++*static_cast<int*>(user);
                return 0;
            },
            &found, 0, 0);
        return found;
    };
    EXPECT_EQ(membersFound(), 1);
    qv_Lump_OctreeMemberRemove(member);
    EXPECT_EQ(membersFound(), 0);
    EXPECT_TRUE(qv_Lump_OctreeMemberPlace(member));
    EXPECT_EQ(membersFound(), 1);
    qv_Lump_Destroy(root);

    const float points[] = {0, 0, 1, 0, 1, 1, 2, 0};
    const struct {
        uint16_t i, j, k;
        bool negative, positive;
    } turns[] = {
        {0, 1, 2, true, false},  // s = (1 - 0)(0 - 1) - 0 = -1
        {2, 1, 0, false, true},  // the same corner the other way
        {0, 1, 3, false, false}, // three points on a line
    };
    for (const auto& t : turns) {
        EXPECT_EQ(qv_Pt2_TurnNegative(points, t.i, t.j, t.k), t.negative) << t.i << t.j << t.k;
        EXPECT_EQ(qv_Pt2_TurnPositive(points, t.i, t.j, t.k), t.positive) << t.i << t.j << t.k;
    }
}

// ---- Breakables --------------------------------------------------------------------------------

TEST_F(DynStartup, BreakablesBreakPastTheirImpulseOnceAndAreShared)
{
    const struct {
        const char* parameters;
        float impulse;
        bool breaks;
        float fraction;
    } cases[] = {
        {"", 5.0f, false, 0},                      // no threshold: never breaks
        {"break_impulse -1", 1e9f, false, 0},      // negative: never
        {"break_impulse 10", 5.0f, false, 0},      //
        {"break_impulse 10", 10.0f, false, 0},     // not above
        {"break_impulse 10", 20.0f, true, 0.5f},   //
        {"break_impulse 10", NAN, false, 0},       // unordered
        {"x 1\nbreak_impulse 0", 0.001f, true, 0}, // a later line
    };
    for (const auto& c : cases) {
        qvIDynBreakableObject* made = nullptr;
        ASSERT_TRUE(registry.CreateAs("qvDynBreakableDisappear", &made, c.parameters)) << c.parameters;
        float fraction = -7;
        EXPECT_EQ(made->ShouldBreak(nullptr, c.impulse, nullptr, 0, fraction), c.breaks) << c.parameters;
        if (c.breaks) {
            EXPECT_FLOAT_EQ(fraction, c.fraction);
        }
        made->Release();
    }
    qvIDynBreakableObject* replace = nullptr;
    ASSERT_TRUE(registry.CreateAs("qvDynBreakableReplace", &replace, "break_impulse 3\nreplace pieces\\shards\nexplode_force 40"));
    auto* r = dynamic_cast<qvDynBreakableReplace*>(replace);
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(r->BreakImpulse(), 3.0f);
    EXPECT_EQ(r->Replacement(), "pieces\\shards");
    EXPECT_EQ(r->ExplodeForce(), 40.0f);

    // Shared by two bodies: each release gives up one share; breaking makes the body vanish.
    BodyOnLump a, b;
    a.body->breakable = r;
    qv_DynObject_ShareBreakable(b.body, r);
    EXPECT_EQ(r->References(), 1);
    a.body->start.P.y = 3;
    a.body->velocity = {1, 2, 3};
    a.body->box = qvBox{{-1, -1, -1}, {1, 1, 1}};
    r->Break(a.lump);
    EXPECT_EQ(a.body->start.P.y, 3 - 100000.0f);
    EXPECT_LT(a.body->box.max.y, a.body->box.min.y); // empty
    EXPECT_EQ(a.body->resting, 1);
    EXPECT_EQ(a.body->velocity.x, 0.0f);
    EXPECT_NE(a.lump->dynFlags & 0x200, 0);
    qv_DynObject_SetBreakable(a.body, nullptr); // one share released
    EXPECT_EQ(r->References(), 0);
    // b's body goes with its lump and releases the last share (ASan: no leak, no double free).
}

namespace {

// Counts its breaks, and keeps the largest impulse a contact of its owner gathered.
struct CountingDisappear : qvDynBreakableDisappear {
    int breaks = 0;
    float gathered = 0;
    bool ShouldBreak(const void* owner, float impulse, qvPhysConstraintRow* rows, int count, float& fraction) override
    {
        const bool breaks = qvDynBreakableDisappear::ShouldBreak(owner, impulse, rows, count, fraction);
        gathered = std::max(gathered, ContactImpulse(owner));
        return breaks;
    }
    void Break(const void* owner) override
    {
        ++breaks;
        qvDynBreakableDisappear::Break(owner);
    }
};

struct DropOutcome {
    int breaks;
    float gathered, height;
    bool broken;
};

// A 1 kg box thrown down at 6 m/s from 0.3 m above a collected floor, under the environment's
// gravity, stepped through the world step for two seconds.
DropOutcome DropBreakable(const char* parameters)
{
    QV::Lump* scene = qv_Lump_New("scene");
    QV::Lump* floor = ModelLump(MakeMesh(FloorTriangles(8, 2, 0)), scene, qv_M34_Identity(), "floor");
    qvShape shape;
    qvFormDesc d;
    d.kind = QV_FORM_ALIGNED_CUBOID;
    d.box = qvBox{{-0.5f, -0.5f, -0.5f}, {0.5f, 0.5f, 0.5f}};
    qvForm* form = nullptr;
    EXPECT_EQ(qv_Form_Create(d, form), 0);
    shape.AddForm(form);
    QV::Lump* box = qv_Lump_New("box");
    qv_Lump_AttachLast(box, scene);
    auto* body = new qvDynSimpleObjectBackwardsCompatible;
    body->shape = &shape;
    EXPECT_EQ(qv_DynObject_Attach(box, body), 0);
    EXPECT_EQ(qv_DynObject_SetMassProperties(box, 1, 0, 0, nullptr, nullptr), 0);
    auto* breakable = new CountingDisappear;
    breakable->Configure(parameters);
    EXPECT_EQ(breakable->ConfigFault(), "");
    body->breakable = breakable;
    qvM34 at = qv_M34_Identity();
    at.P = {0.3f, 0.8f, 0.2f};
    qv_DynObject_PlaceAt(box, at);
    EXPECT_EQ(qv_DynWorld_AddObject(qv_DynWorld_Default(), box, nullptr, nullptr, 0x800 | 0x1000), 0);
    EXPECT_EQ(qv_DynCollision_SetCacheRootExplicitly(box, floor), 0);
    qv_Zone_AddBodyToCurrentSet(box);
    qv_Env_Join(3, 1, box); // the default environment: gravity
    body->start = box->matrix;
    body->resting = 0;
    body->velocity = {0, -6, 0};
    for (int tick = 1; tick <= 50; ++tick) qv_Dyn_StepWorld(uint32_t(tick) * 40, 40);
    const DropOutcome out{breakable->breaks, breakable->gathered, body->start.P.y, (box->dynFlags & 0x200) != 0};
    qv_Lump_Destroy(scene);
    return out;
}

} // namespace

// A box thrown onto a floor under gravity breaks when the impulse of its landing passes its
// break impulse, once; at the limit or below it lands and rests there, its weight pressing on
// the floor step after step without breaking it.
TEST_F(DynStartup, ABreakableBoxBreaksWhenItsLandingPassesItsLimit)
{
    EXPECT_GT(qv_Env_GetGravity(), 9.8f);
    // The landing's impulse with a limit it never reaches: of the order of the momentum it lands
    // with, 1 kg x sqrt(6^2 + 2 g 0.3) (the contact's approach takes a share before the solve).
    const DropOutcome whole = DropBreakable("break_impulse 1000");
    const float arrival = std::sqrt(36.0f + 2 * 9.80665f * 0.3f);
    EXPECT_EQ(whole.breaks, 0);
    EXPECT_GT(whole.gathered, 0.75f * arrival);
    EXPECT_LT(whole.gathered, 2.0f * arrival);
    EXPECT_NEAR(whole.height, 0.5f, 0.05f);
    const float limit = whole.gathered;
    for (const float k : {0.9f, 1.0f, 1.1f}) {
        SCOPED_TRACE(k);
        char parameters[64];
        std::snprintf(parameters, sizeof parameters, "break_impulse %.9g", double(k * limit));
        const DropOutcome o = DropBreakable(parameters);
        if (k < 1) {
            EXPECT_EQ(o.breaks, 1);
            EXPECT_TRUE(o.broken);
            EXPECT_LT(o.height, -1000.0f);
        } else {
            EXPECT_EQ(o.breaks, 0);
            EXPECT_FALSE(o.broken);
            EXPECT_NEAR(o.height, 0.5f, 0.05f);
        }
    }
    // No threshold: never breaks.
    const DropOutcome none = DropBreakable("");
    EXPECT_EQ(none.breaks, 0);
    EXPECT_NEAR(none.height, 0.5f, 0.05f);
}

// The impulse of a contact is summed over its steps, less the weight it carries: a hit of 0.9,
// 1.0 and 1.1 times the limit, spread over 1, 2 and 4 steps of a body resting under gravity,
// breaks exactly when it passes the limit, the fraction bringing the sum to the limit; a gap
// starts a new contact, and the weight alone never breaks.
TEST(DynBreakables, AContactsImpulseIsSummedOverItsSteps)
{
    constexpr float kLimit = 50, kLoad = 1.5f; // the weight over a step of a body of 3.8 kg
    const int owner = 0;
    for (const int steps : {1, 2, 4})
        for (const float k : {0.9f, 1.0f, 1.1f}) {
            SCOPED_TRACE(std::to_string(steps) + " steps at " + std::to_string(k));
            qvDynBreakableDisappear b;
            b.Configure("break_impulse 50");
            uint32_t step = 100;
            float fraction = 100;
            // Resting first: a hundred steps of the weight alone.
            for (int i = 0; i < 100; ++i) ASSERT_FALSE(b.JudgeStep(&owner, kLoad, kLoad, ++step, fraction));
            // The hit, step by step. The parts are exact in binary, so 1.0 meets the limit exactly.
            const float total = k * kLimit, part = total / float(steps);
            int brokeAt = -1;
            for (int i = 0; i < steps && brokeAt < 0; ++i)
                if (b.JudgeStep(&owner, kLoad + part, kLoad, ++step, fraction)) brokeAt = i;
            if (k > 1) {
                ASSERT_EQ(brokeAt, steps - 1) << "the last step passes the limit";
                const float before = part * float(steps - 1);
                EXPECT_NEAR(before + fraction * (kLoad + part) - kLoad, kLimit, 1e-3f);
                EXPECT_LT(fraction, 1.0f);
            } else {
                EXPECT_EQ(brokeAt, -1);
                EXPECT_NEAR(b.ContactImpulse(&owner), total, 1e-3f);
            }
            // Several passes of one step count once; a gap of a step starts a new contact.
            qvDynBreakableDisappear again;
            again.Configure("break_impulse 50");
            for (int pass = 0; pass < 3; ++pass)
                EXPECT_FALSE(again.JudgeStep(&owner, kLoad + 0.6f * kLimit, kLoad, 7, fraction));
            EXPECT_FALSE(again.JudgeStep(&owner, kLoad + 0.6f * kLimit, kLoad, 9, fraction)) << "after a gap";
            EXPECT_TRUE(again.JudgeStep(&owner, kLoad + 0.6f * kLimit, kLoad, 10, fraction)) << "the contact goes on";
        }
    // Two owners sharing one behaviour keep their contacts apart.
    qvDynBreakableDisappear shared;
    shared.Configure("break_impulse 10");
    const int other = 0;
    float fraction = 100;
    EXPECT_FALSE(shared.JudgeStep(&owner, 7, 0, 1, fraction));
    EXPECT_FALSE(shared.JudgeStep(&other, 7, 0, 1, fraction));
    EXPECT_TRUE(shared.JudgeStep(&owner, 7, 0, 2, fraction));
    EXPECT_NEAR(fraction, 3.0f / 7.0f, 1e-6f);
}

// A break impulse or explode force that is no finite number is refused with the reason; a
// missing one keeps the default.
TEST(DynBreakables, ParametersThatAreNoNumbersAreRefused)
{
    const struct {
        const char* parameters;
        bool refused;
        float impulse;
    } cases[] = {
        {"break_impulse 40", false, 40},
        {"break_impulse  2.5e3 ", false, 2500},
        {"", false, -1},
        {"break_impulse nan", true, -1},
        {"break_impulse inf", true, -1},
        {"break_impulse -inf", true, -1},
        {"break_impulse abc", true, -1},
        {"break_impulse 12kg", true, -1},
        {"break_impulse", true, -1},
        {"break_impulse 1e39", true, -1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.parameters);
        qvDynBreakableDisappear b;
        b.Configure(c.parameters);
        EXPECT_EQ(!b.ConfigFault().empty(), c.refused) << b.ConfigFault();
        if (c.refused) {
            EXPECT_NE(b.ConfigFault().find("break_impulse"), std::string::npos);
        } else {
            EXPECT_EQ(b.BreakImpulse(), c.impulse);
        }
    }
    qvDynBreakableReplace r;
    r.Configure("break_impulse 5\nexplode_force nan\n");
    EXPECT_NE(r.ConfigFault().find("explode_force"), std::string::npos);
}
