// The frame's solver paths, validation, allocation and determinism.
#include "PhysScene.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

using namespace physscene;

#if defined(__SANITIZE_ADDRESS__)
// Debian's GCC ships the sanitizer run-time without its interface headers: declare the hook.
extern "C" int __sanitizer_install_malloc_and_free_hooks(void (*malloc_hook)(const volatile void*, size_t),
                                                         void (*free_hook)(const volatile void*));
#endif

namespace {

// Under the sanitizers every engine block is its own malloc block, so a malloc hook sees them
// all; plain builds check the arena only.
std::atomic<bool> g_counting{false};
std::atomic<long> g_news{0};
#if defined(__SANITIZE_ADDRESS__)
void CountAllocation(const volatile void*, size_t)
{
    if (g_counting.load(std::memory_order_relaxed)) g_news.fetch_add(1, std::memory_order_relaxed);
}
void IgnoreFree(const volatile void*) {}
#endif

} // namespace

TEST(PhysFrame, SpinRowsAndTheClamp)
{
    constexpr float kPi = 3.14159265f;
    Scene s;
    Body& b = s.Box({0.5f, 0.5f, 0.5f}, 1, {0, 0, 0});
    qvPhysicsObject& o = b.o;
    o.inverseInertia = {6, 6, 6};
    o.startAngularVelocity = o.angularVelocity = {0, 20, 0};
    qvPhysConstraintRow rows[4];
    float targets[4];
    ASSERT_EQ(qv_Phys_SpinRows(s.Workspace(), &o, rows, 0, targets), 1);
    EXPECT_EQ(rows[0].kind, QV_ROW_ANGULAR);
    EXPECT_FLOAT_EQ(targets[0], 20 - 5 * kPi);
    EXPECT_FLOAT_EQ(rows[0].normalA.y, -1);
    EXPECT_TRUE(o.contactFlags & QV_CONTACT_FLAG_SPIN);

    o.options |= 1;
    o.startAngularVelocity = o.angularVelocity = {0, 20, 0};
    EXPECT_EQ(qv_Phys_SpinRows(s.Workspace(), &o, rows, 0, targets), 0) << "clamped, no row";
    EXPECT_NEAR(qv_V3_Length(o.startAngularVelocity), 3.125f * kPi, 1e-4f);

    o.options = 0;
    o.startAngularVelocity = {0, 19, 0};
    EXPECT_EQ(qv_Phys_SpinRows(s.Workspace(), &o, rows, 0, targets), 0) << "below 6.25 pi";
}

TEST(PhysFrame, AnIslandThatNeverSettlesGivesUpAfterFiftyPasses)
{
    Scene s;
    s.Floor(0);
    Body& heavy = s.Box({0.5f, 0.5f, 0.5f}, 10, {0, 0.501f, 0});
    Body& light = s.Box({0.25f, 0.25f, 0.25f}, 1, {0, 1.253f, 0});
    // Extra contacts that always ask for a push keep every pass busy.
    static qvPhysicsObject* pair[2];
    pair[0] = &heavy.o;
    pair[1] = &light.o;
    heavy.o.extraContacts = [](const void*, qvPhysConstraintRow* rows, int room) {
        if (room < 1) return 0;
        rows[0] = qvPhysConstraintRow{};
        rows[0].bodyA = pair[0];
        rows[0].bodyB = pair[1];
        rows[0].kind = QV_ROW_TARGET;
        rows[0].depth = 0.5f;
        rows[0].fraction = 1;
        rows[0].normalA = rows[0].normalB = {1, 0, 0};
        return 1;
    };
    const uint16_t before = s.Workspace().step.counter;
    (void)before;
    s.Tick();
    const qvPhysFrameStats& st = s.Workspace().stats;
    EXPECT_EQ(st.passes, QV_PHYS_MAX_PASSES);
    EXPECT_EQ(st.giveUps, 1);
    EXPECT_EQ(s.Workspace().step.counter, 1 + QV_PHYS_MAX_PASSES) << "the step counter advanced by 50";
    EXPECT_EQ(light.o.flags & QV_PHYS_FROZEN_NEXT, QV_PHYS_FROZEN_NEXT) << "the lighter body is frozen";
    EXPECT_EQ(heavy.o.flags & QV_PHYS_FROZEN_NEXT, 0u);
    s.Tick();
    EXPECT_TRUE(light.o.flags & QV_PHYS_FROZEN) << "and counts as frozen through the next tick";
}

TEST(PhysFrame, CategoriesAndExcludedBits)
{
    struct Case {
        uint32_t catA, exA, catB, exB, flagsA;
        bool touch;
    } cases[] = {
        {1, 0, 1, 0, 0, true},
        {1, 0, 2, 1, 0, false},
        {2, 1, 1, 0, 0, false},
        {1, 2, 1, 2, 0, true},
        {1, 0, 1, 0, QV_PHYS_NO_BODY_CONTACT, false},
    };
    for (const Case& c : cases) {
        qvPhysicsObject a, b;
        a.category = c.catA, a.excluded = c.exA, a.flags = c.flagsA;
        b.category = c.catB, b.excluded = c.exB;
        EXPECT_EQ(qv_Phys_MayTouch(a, b), c.touch);
        EXPECT_EQ(qv_Phys_MayTouch(b, a), c.touch);
    }
}

TEST(PhysFrame, ValidationAtEntry)
{
    Scene s;
    Body& b = s.Box({0.5f, 0.5f, 0.5f}, 1, {0, 0, 0});
    EXPECT_EQ(qv_Phys_CheckObject(b.o), 0);
    struct Case {
        float mass;
        qvV3 inertia;
        uint16_t worldJoint;
        int32_t limit;
        int expected;
    } cases[] = {
        {0, {1, 1, 1}, 0, 0, 13},
        {std::nanf(""), {1, 1, 1}, 0, 0, 13},
        {1, {1, 0, 1}, 0, 0, 5},
        {1, {1, 1, 1}, 0x0105, 0, 8},
        {1, {1, 1, 1}, 0x0503, 0, 8},
        {1, {1, 1, 1}, 0x0003, QV_LIMIT_TWIST, 8},
        {1, {1, 1, 1}, 0x0003, QV_LIMIT_BOX, 0},
    };
    qvPhysicsJoint joint;
    qvPhysLimit limit;
    for (const Case& c : cases) {
        b.o.mass = c.mass;
        b.o.inertia = c.inertia;
        joint.kind = c.worldJoint;
        limit.kind = c.limit;
        joint.limits = c.limit ? &limit : nullptr;
        b.o.jointToWorld = c.worldJoint ? &joint : nullptr;
        EXPECT_EQ(qv_Phys_CheckObject(b.o), c.expected) << c.mass << " " << c.worldJoint;
    }
    // The frame keeps a failing body still instead of ending the program.
    b.o.mass = 0;
    b.o.jointToWorld = nullptr;
    b.o.velocity = {1, 0, 0};
    s.Run(3);
    EXPECT_EQ(b.o.start.P.x, 0.0f);
}

TEST(PhysFrame, WakingTheBottomOfARestingStackWakesEveryBoxAbove)
{
    Scene s;
    s.Floor(0);
    std::vector<Body*> boxes;
    for (int i = 0; i < 3; ++i) boxes.push_back(&s.Box({0.5f, 0.5f, 0.5f}, 10, {0, 0.501f + 1.002f * float(i), 0}));
    for (int n = 0; n < 500 && !(boxes[0]->o.resting && boxes[1]->o.resting && boxes[2]->o.resting); ++n) s.Tick();
    for (Body* b : boxes) ASSERT_TRUE(b->o.resting);
    for (int i = 0; i < 3; ++i) EXPECT_NEAR(Height(*boxes[size_t(i)]), 0.5f + float(i), 0.002f) << "asleep touching, box " << i;
    Body& aside = s.Box({0.5f, 0.5f, 0.5f}, 10, {5, 0.5f, 0});
    aside.o.resting = 1;
    s.Tick(); // every body asleep: the frame only prepares them
    qv_Phys_UpdateObjectPlacement(&boxes[0]->o, *s.Head());
    for (Body* b : boxes) EXPECT_FALSE(b->o.resting);
    EXPECT_TRUE(aside.o.resting) << "a box that does not touch stays asleep";
}

TEST(PhysFrame, SteadyFramesAllocateNothing)
{
    Scene s;
    s.Floor(0);
    for (int i = 0; i < 5; ++i) s.Box({0.5f, 0.5f, 0.5f}, 10, {0.02f * float(i), 0.501f + 1.002f * float(i), 0});
    s.Run(100);
    const size_t arenaBlocks = size_t(s.Workspace().arena.blockCount);
    const size_t arenaAllocations = s.Workspace().arena.allocations;
#if defined(__SANITIZE_ADDRESS__)
    static const int installed = __sanitizer_install_malloc_and_free_hooks(CountAllocation, IgnoreFree);
    ASSERT_NE(installed, 0);
#endif
    const long before = g_news.load();
    g_counting = true;
    for (int i = 100; i < 1000; ++i) {
        s.Tick();
        // Wake the stack now and then so that the frames keep solving.
        if (i % 100 == 0) qv_Phys_UpdateObjectPlacement(s.Head()[0], *s.Head());
    }
    g_counting = false;
    EXPECT_EQ(g_news.load(), before);
    EXPECT_EQ(size_t(s.Workspace().arena.blockCount), arenaBlocks);
    EXPECT_EQ(s.Workspace().arena.allocations, arenaAllocations);
}

namespace {

std::vector<uint8_t> RunStack()
{
    Scene s;
    s.Floor(0);
    for (int i = 0; i < 5; ++i) s.Box({0.5f, 0.5f, 0.5f}, 10, {0.03f * float(i), 0.501f + 1.002f * float(i), 0.01f * float(i)});
    Body& ball = s.Sphere(0.2f, 2, {2, 3, 0});
    ball.o.angularVelocity = {1, 2, 3};
    s.Run(200);
    return s.State();
}

} // namespace

TEST(PhysFrame, TheSameSceneGivesTheSameBytes)
{
    const std::vector<uint8_t> first = RunStack();
    std::vector<void*> noise;
    for (int i = 0; i < 100; ++i) noise.push_back(qv_Mem_Alloc(size_t(24 + i * 13), 0));
    EXPECT_EQ(RunStack(), first) << "after unrelated allocations";
    for (void* p : noise) qv_Mem_Free(p);
    std::vector<uint8_t> a, b;
    std::thread ta([&] { a = RunStack(); });
    std::thread tb([&] { b = RunStack(); });
    ta.join();
    tb.join();
    EXPECT_EQ(a, first);
    EXPECT_EQ(b, first);
}

TEST(PhysFrame, AWorldContactRestsOnTheThirdQualifyingTick)
{
    struct Case {
        bool changingFlags;
        int restsAt; // 0: never
    } cases[] = {{false, 3}, {true, 0}};
    for (const Case& c : cases) {
        Scene s;
        Body& b = s.Box({0.5f, 0.5f, 0.5f}, 1, {0, 0.5f, 0});
        qvPhysicsObject& o = b.o;
        int restsAt = 0;
        for (int tick = 1; tick <= 6 && !restsAt; ++tick) {
            // A held box: gravity's change taken back by the contact within the tick.
            o.appliedVelocity = {0, -9.80665f * 0.04f, 0};
            o.frameStartVelocity = o.appliedVelocity;
            o.velocity = o.localVelocity = o.angularVelocity = o.startAngularVelocity = {};
            o.contactFlags = QV_CONTACT_FLAG_WORLD | (c.changingFlags && tick % 2 ? QV_CONTACT_FLAG_BODY : 0);
            o.nextInRing = &o;
            qv_Phys_RestEvaluate(s.Workspace(), &o);
            if (o.restValue & 1) restsAt = tick;
        }
        EXPECT_EQ(restsAt, c.restsAt) << c.changingFlags;
    }
}

namespace {

struct Breaker : qvIDynBreakableObject {
    int asked = 0, broke = 0;
    float scale = 0;
    bool ShouldBreak(const void*, float impulse, qvPhysConstraintRow*, int, float& fraction) override
    {
        ++asked;
        if (broke || impulse <= 0) return false;
        fraction = 0.5f;
        return true;
    }
    void Break(const void*) override { ++broke; }
    void OnImpulseScale(float fraction) override { scale = fraction; }
};

} // namespace

TEST(PhysFrame, ABreakableAskingForAFractionBreaksWithItApplied)
{
    Scene s;
    s.Floor(0);
    Body& b = s.Box({0.5f, 0.5f, 0.5f}, 10, {0, 1.0f, 0});
    Breaker breaker;
    b.o.breakable = &breaker;
    for (int n = 0; n < 30 && !breaker.broke; ++n) s.Tick();
    EXPECT_GT(breaker.asked, 0);
    EXPECT_EQ(breaker.broke, 1);
    EXPECT_EQ(breaker.scale, 0.5f);
}

TEST(PhysFrame, FaceCachePlacementThroughTheHooks)
{
    struct Log {
        int calls = 0;
        std::vector<int> channels;
        int answer = 1;
        float d = 0;
    } log;
    Scene s;
    s.Floor(0);
    Body& box = s.Box({0.5f, 0.5f, 0.5f}, 1, {0, 0.6f, 0});
    s.hooks.user = &log;
    s.hooks.updateFaceCache = [](void* user, qvPhysicsObject*, qvPlane* plane) {
        auto* l = static_cast<Log*>(user);
        ++l->calls;
        *plane = qvPlane{{0, 1, 0}, l->d};
        return l->answer;
    };
    s.hooks.planeReplay = [](void* user, qvPhysicsObject*, const qvPlane&, int channel) {
        static_cast<Log*>(user)->channels.push_back(channel);
    };
    s.Run(3);
    EXPECT_GT(log.calls, 0);
    EXPECT_EQ(log.channels, (std::vector<int>{2})) << "the first plane once, on the second channel";
    log.d = 0.0005f;
    s.Run(2);
    EXPECT_EQ(log.channels.size(), 1u) << "within 0.001: not a new plane";
    log.d = 0.01f;
    s.Run(2);
    ASSERT_EQ(log.channels.size(), 2u);
    EXPECT_EQ(log.channels[1], 1);
    log.answer = 192;
    qv_Phys_UpdateObjectPlacement(&box.o, *s.Head());
    s.Run(2);
    EXPECT_TRUE(box.o.flags & QV_PHYS_NO_SHARED_CACHE) << "a full face list with faces";
}

// Two bodies with proximity radii whose boxes meet: a kind-5 row at the centres keeps them from
// closing in while they approach or part slowly, and leaves them alone when they part fast,
// when the centres lie beyond the two radii, or when the centres coincide.
TEST(PhysFrame, ProximityContactsKeepCentresApart)
{
    struct Case {
        float gap;     // distance of the centres
        float radius;  // each body's proximity radius
        float closing; // each body's speed toward the other
        bool pushed;   // a row was made: the pair no longer closes in
    } cases[] = {
        {1.5f, 1, 1.0f, true},      // approaching inside the reach
        {1.5f, 1, -0.1f, true},     // parting slower than 0.25
        {1.5f, 1, -0.5f, false},    // parting faster than 0.25
        {1.5f, 0.7f, -0.1f, false}, // beyond the two radii
        {0.0f, 1, 0.0f, false},     // coincident centres: no direction
    };
    for (const Case& c : cases) {
        Scene s({0, 0, 0});
        Body& a = s.Sphere(0.74f, 1, {-c.gap / 2, 0, 0});
        Body& b = s.Sphere(0.74f, 1, {c.gap / 2, 0, 0});
        a.o.proximityRadius = b.o.proximityRadius = c.radius;
        a.o.flags |= QV_PHYS_NEVER_REST;
        b.o.flags |= QV_PHYS_NEVER_REST;
        a.o.velocity = {c.closing, 0, 0};
        b.o.velocity = {-c.closing, 0, 0};
        s.Tick();
        const float closing = a.o.velocity.x - b.o.velocity.x;
        const bool flagged = (a.o.contactFlags & QV_CONTACT_FLAG_PROXIMITY) && (b.o.contactFlags & QV_CONTACT_FLAG_PROXIMITY);
        EXPECT_EQ(flagged, c.pushed) << c.gap << " " << c.closing;
        EXPECT_TRUE(std::isfinite(a.o.velocity.x) && std::isfinite(b.o.velocity.x));
        if (c.pushed) {
            EXPECT_LT(closing, 0.0f) << "pushed apart: " << c.gap << " " << c.closing;
            EXPECT_NEAR(a.o.velocity.x + b.o.velocity.x, 0, 1e-5f) << "momentum kept";
            EXPECT_EQ(a.o.island, b.o.island) << "one island";
        } else {
            EXPECT_FLOAT_EQ(closing, 2 * c.closing) << c.gap << " " << c.closing;
        }
    }
}

// The sort orders by x, then z, then y, and keeps every body: bodies sharing an x (a column of a
// pile) were dropped from the list once one of them was placed behind the end.
TEST(PhysFrame, SortingKeepsEveryBodyInKeyOrder)
{
    struct Case {
        std::vector<qvV3> positions; // in the order they are added (the list holds them reversed)
    } cases[] = {
        {{{0, 3, 0}, {0, 2, 0}, {0, 1, 0}, {0, 0, 0}}},
        {{{5, 0, 0}, {0, 1, 0}, {0, 0, 0}}},
        {{{2, 0, 0}, {0, 2, 1}, {1, 5, 0}, {0, 0, 1}, {0, 0, 0}, {1, 0, 0}}},
        {{{3, 0, 0}, {2, 0, 0}, {1, 0, 0}, {0, 0, 0}}},
    };
    for (const Case& c : cases) {
        Scene s({0, 0, 0});
        for (const qvV3& p : c.positions) s.Sphere(0.1f, 1, p);
        qv_Phys_SortList(s.Head());
        size_t count = 0;
        const qvPhysicsObject* previous = nullptr;
        for (const qvPhysicsObject* o = *s.Head(); o; previous = o, o = o->next, ++count) {
            EXPECT_EQ(o->previous, previous);
            if (!previous) continue;
            const qvV3 a = previous->start.P, b = o->start.P;
            EXPECT_TRUE(a.x < b.x || (a.x == b.x && (a.z < b.z || (a.z == b.z && a.y <= b.y)))) << a.x << " " << b.x;
        }
        EXPECT_EQ(count, c.positions.size());
    }
}

TEST(PhysFrame, MovingOneBodyInTheListKeepsTheOrder)
{
    struct Case {
        int moved;
        float x;
        std::vector<int> order;
    } cases[] = {
        {0, 2.5f, {1, 2, 0, 3}},
        {3, -1, {3, 0, 1, 2}},
        {1, 1.5f, {0, 1, 2, 3}},
        {2, 0.5f, {0, 2, 1, 3}},
        {0, 9, {1, 2, 3, 0}},
    };
    for (const Case& c : cases) {
        Scene s({0, 0, 0});
        Body* bodies[4];
        for (int i = 0; i < 4; ++i) bodies[i] = &s.Sphere(0.1f, 1, {float(i), 0, 0});
        qv_Phys_SortList(s.Head());
        bodies[c.moved]->o.start.P.x = c.x;
        qv_Phys_ListMove(s.Head(), &bodies[c.moved]->o);
        std::vector<int> order;
        const qvPhysicsObject* previous = nullptr;
        for (const qvPhysicsObject* o = *s.Head(); o; previous = o, o = o->next) {
            EXPECT_EQ(o->previous, previous);
            for (int i = 0; i < 4; ++i)
                if (&bodies[i]->o == o) order.push_back(i);
        }
        EXPECT_EQ(order, c.order) << c.moved << " to " << c.x;
    }
}

// A body woken during the frame after the walk passed it is solved from the pending queue in the
// same frame; requeued with the list head it also moves to its place in the list.
TEST(PhysFrame, ABodyWokenBehindTheWalkIsSolvedFromThePendingQueue)
{
    Scene s({0, 0, 0});
    s.Floor(0);
    Body& sleeper = s.Sphere(0.1f, 1, {0, 3, 0});
    Body& waker = s.Box({0.5f, 0.5f, 0.5f}, 1, {5, 0.505f, 0});
    static qvPhysicsObject* target;
    static qvPhysicsObject** head;
    static int calls;
    target = &sleeper.o;
    head = s.Head();
    calls = 0;
    s.Run(1);
    sleeper.o.resting = 1;
    waker.o.resting = 0;
    waker.o.flags |= QV_PHYS_NEVER_REST;
    waker.o.velocity = {0, -0.5f, 0};
    // The box's contact with the floor runs its island, whose integration wakes the sphere.
    waker.o.afterIntegration = [](qvPhysicsObject*) {
        if (calls++ == 0) {
            target->resting = 0;
            target->velocity = {0, -1, 0};
            target->start.P.x = 10; // moved from outside: its place in the list changes
            qv_Phys_Requeue(target, head);
        }
        return 0;
    };
    s.Tick();
    EXPECT_GT(calls, 0);
    EXPECT_EQ(sleeper.o.queued, 0) << "taken off the queue";
    EXPECT_EQ(s.Workspace().stats.islands, 2) << "solved in this frame";
    EXPECT_NEAR(sleeper.scene.P.y, 3 - 0.04f, 1e-6f) << "its trial placement followed its velocity";
    EXPECT_EQ(*s.Head(), &waker.o) << "the moved body went behind the other";
    EXPECT_EQ(waker.o.next, &sleeper.o);
}

// The energy guard scales an island's velocities back only in a pass of spin rows, and only when
// its energy grew by more than a quarter plus 0.03.
TEST(PhysFrame, TheEnergyGuardActsOnlyInSpinPasses)
{
    struct Case {
        float spin;   // about y, rad/s
        float before; // the island's energy per mass before the pass
        bool scaled;
    } cases[] = {
        {20, 1.0f, true},     // spin pass, energy far above the guard
        {20, 1000.0f, false}, // spin pass, energy below 1.25 x before
        {5, 0.001f, false},   // no spin rows: a contact pass is never scaled
    };
    for (const Case& c : cases) {
        Scene s({0, 0, 0});
        s.Floor(0);
        Body& b = s.Box({0.5f, 0.5f, 0.5f}, 1, {0, 0.51f, 0});
        s.Tick();
        qvPhysWorkspace& ws = s.Workspace();
        qvPhysicsObject& o = b.o;
        b.scene = o.start;
        b.scene.P.y -= 0.04f; // the trial placement of a body falling at 1 m/s
        qv_Phys_ComputeBoxes(ws, &o, &o, nullptr);
        o.velocity = {0, -1, 0};
        qv_PhysBody_RefreshLocalVelocity(o);
        o.startAngularVelocity = o.angularVelocity = {0, c.spin, 0};
        o.nextInRing = &o;
        o.stepStamp = o.firstStamp = 0; // as preparation leaves them
        ws.inFrame = true;
        ws.step.counter = 1;
        ws.island = qvPhysIslandState{};
        ws.island.energyBefore = c.before;
        ws.currentRoot = &o;
        const int result = qv_Phys_SolveIsland(ws, s.Head(), &o, ws.rows[0], ws.rows[1], 0);
        ws.inFrame = false;
        EXPECT_NE(result, 0);
        EXPECT_EQ(ws.island.spinPass, c.spin > 19);
        const float energy =
            0.5f * (Dot(o.velocity, o.velocity) + o.inertia.x * o.angularVelocity.x * o.angularVelocity.x +
                    o.inertia.y * o.angularVelocity.y * o.angularVelocity.y + o.inertia.z * o.angularVelocity.z * o.angularVelocity.z);
        if (c.scaled) EXPECT_NEAR(energy, c.before, 1e-3f * c.before) << "scaled back to the energy before";
        else EXPECT_GT(energy, 2.0f) << "left alone: " << c.spin << " " << c.before;
    }
}

// Contacts are collected for a member only while at most 251 rows exist: extra contacts that
// leave 252 rows keep the box's pair contacts out of the pass, 251 lets them in.
TEST(PhysFrame, APassWithTwoHundredFiftyTwoRowsCollectsNoMorePairContacts)
{
    struct Case {
        int extras;
        bool pairRows;
    } cases[] = {{252, false}, {251, true}};
    for (const Case& c : cases) {
        Scene s({0, 0, 0});
        Body& a = s.Box({0.5f, 0.5f, 0.5f}, 1, {0, 0, 0});
        Body& b = s.Box({0.5f, 0.5f, 0.5f}, 1, {1.005f, 0, 0});
        b.o.velocity = {-1, 0, 0};
        static int extras;
        static qvPhysicsObject* body;
        extras = c.extras;
        body = &a.o;
        a.o.extraContacts = [](const void*, qvPhysConstraintRow* rows, int room) {
            const int n = extras < room ? extras : room;
            for (int i = 0; i < n; ++i) {
                rows[i] = qvPhysConstraintRow{};
                rows[i].bodyA = body;
                rows[i].kind = QV_ROW_TARGET;
                rows[i].fraction = 1;
                rows[i].normalA = {0, 0, 1};
            }
            return n;
        };
        struct Seen {
            int first = -1;
            bool pair = false;
        } seen;
        s.hooks.user = &seen;
        s.hooks.contactsSolved = [](void* user, qvPhysConstraintRow* rows, int count) {
            auto* w = static_cast<Seen*>(user);
            if (w->first >= 0) return;
            w->first = count;
            for (int i = 0; i < count; ++i) w->pair = w->pair || rows[i].bodyB != nullptr;
        };
        s.Tick();
        ASSERT_GE(seen.first, c.extras);
        EXPECT_EQ(seen.pair, c.pairRows) << c.extras;
    }
}

// Two spheres hanging from one root swing into each other: the parts of a tree collide unless
// both keep apart (0x10) or the tree forbids contacts between its parts (0x08).
TEST(PhysFrame, ThePartsOfOneTreeCollide)
{
    struct Case {
        uint32_t rootFlags, partFlags;
        bool collide;
    } cases[] = {
        {0, 0, true},
        {0, QV_PHYS_PARTS_APART, false},
        {QV_PHYS_NO_PART_CONTACT, 0, false},
    };
    for (const Case& c : cases) {
        Scene s({0, 0, 0});
        Body& root = s.Box({0.2f, 0.2f, 0.2f}, 100, {0, 0, 0});
        Body& left = s.Sphere(0.3f, 1, {-0.5f, 1, 0});
        Body& right = s.Sphere(0.3f, 1, {0.5f, 1, 0});
        s.JointToParent(left, root, QV_JOINT_BALL, {-0.5f, 0.2f, 0});
        s.JointToParent(right, root, QV_JOINT_BALL, {0.5f, 0.2f, 0});
        root.o.flags |= c.rootFlags | QV_PHYS_NEVER_REST;
        left.o.flags |= c.partFlags;
        right.o.flags |= c.partFlags;
        left.o.velocity = {2, 0, 0};
        right.o.velocity = {-2, 0, 0};
        float closest = 10;
        for (int n = 0; n < 25; ++n) {
            s.Tick();
            closest = std::fmin(closest, qv_V3_Length(Sub(left.o.start.P, right.o.start.P)));
        }
        if (c.collide) EXPECT_GT(closest, 0.58f) << "the spheres stay apart";
        else EXPECT_LT(closest, 0.3f) << "the spheres pass through each other: " << c.rootFlags << " " << c.partFlags;
    }
}

namespace {

struct Decider : qvIDynSimpleObjectDelegate {
    int answer = 10, calls = 0;
    qvPhysicsObject* other = reinterpret_cast<qvPhysicsObject*>(1);
    int OnContact(qvPhysicsObject*, qvPhysicsObject* with) override
    {
        ++calls;
        other = with;
        return answer;
    }
    void OnWake(qvPhysicsObject*) override {}
    void OnSleep(qvPhysicsObject*) override {}
    void OnSettled(qvPhysicsObject*) override {}
};

} // namespace

// A body moved from outside into another body asks its delegate: 10 lets the contact act and
// returns the body to state 0, 11 ignores it. A world contact is only announced: it acts whatever
// the answer.
TEST(PhysFrame, ABodyMovedFromOutsideDecidesItsContacts)
{
    struct Case {
        bool world;
        int answer;
        bool pushed;
    } cases[] = {{false, 10, true}, {false, 11, false}, {true, 10, true}, {true, 11, true}};
    for (const Case& c : cases) {
        Scene s({0, 0, 0});
        if (c.world) s.Floor(0);
        Body& moved = s.Box({0.5f, 0.5f, 0.5f}, 1, {0, 2, 0});
        Body& other = s.Box({0.5f, 0.5f, 0.5f}, 1, {1.05f, 2, 0});
        if (c.world) other.o.start.P = other.scene.P = {9, 2, 0};
        moved.o.flags |= QV_PHYS_NEVER_REST;
        other.o.flags |= QV_PHYS_NEVER_REST;
        s.Tick();
        Decider decider;
        decider.answer = c.answer;
        moved.o.delegate = &decider;
        moved.o.state = 2;
        // Placed from outside: into the other box, or into the floor.
        if (c.world) moved.scene.P = {0, 0.47f, 0};
        else moved.scene.P = {0.08f, 2, 0};
        s.Tick();
        EXPECT_GT(decider.calls, 0) << c.world << " " << c.answer;
        EXPECT_EQ(decider.other, c.world ? nullptr : &other.o);
        EXPECT_EQ(moved.o.state, 0);
        if (c.world) {
            const float y = moved.o.velocity.y;
            EXPECT_EQ(y > 0.01f, c.pushed) << "pushed out of the floor: " << y << " answer " << c.answer;
        } else {
            EXPECT_EQ(other.o.velocity.x > 0.01f, c.pushed) << "the other box pushed: " << c.answer;
        }
    }
}

namespace {

struct Weakness : qvIDynWeaknessConstraints {
    int answer = QV_PHYS_CHANGED, calls = 0;
    bool angular = false;
    float limit = 0;
    qvPhysicsObject* body = nullptr;
    bool release = false;         // gives way: the joint is taken off the body
    std::string* order = nullptr; // each call appends "a" (angular side) or "l"
    int Respond(qvPhysicsObject*, qvPhysicsObject*, bool isAngular, float root, qvPhysConstraintRow*, int) override
    {
        ++calls;
        if (order) *order += isAngular ? "a" : "l";
        angular = isAngular;
        limit = root;
        if (release && body) body->jointToWorld = nullptr;
        return answer;
    }
};

} // namespace

// The weak rows of one tree accumulate their impulses; the first limit reached (by share of the
// pass) responds, and unless it answers 9 every impulse of the pass is scaled to that share.
TEST(PhysFrame, TheWeakLimitCheckScalesThePassToTheFirstLimitReached)
{
    struct Case {
        float linearImpulse[3]; // a three-row linear group
        float angularImpulse;   // a one-row angular group
        float oldLinear;        // accumulated before the pass, along x
        int answer;
        bool gaveWay;
        float share; // the impulses' scale
        bool angularResponds;
    } cases[] = {
        {{3, 0, 4}, 0.1f, 0, QV_PHYS_CHANGED, true, 0.8f, false},   // |5| past 4: at 0.8
        {{3, 0, 4}, 0.1f, 0, QV_PHYS_NO_RESPONSE, false, 1, false}, // 9: nothing changes
        {{3, 0, 4}, 0.1f, 0, QV_PHYS_DEFAULT, false, 1, false},     // 10 is no answer of a joint: as 9
        {{1, 0, 0}, 0.1f, 4.5f, QV_PHYS_CHANGED, true, 0, false},   // the old part alone is past the limit
        {{3, 0, 4}, 4, 0, QV_PHYS_CHANGED, true, 0.5f, true},       // the angular limit comes first
        {{1, 1, 1}, 0.1f, 0, QV_PHYS_CHANGED, false, 1, false},     // no limit reached
    };
    for (const Case& c : cases) {
        Scene s({0, 0, 0});
        Body& b = s.Box({0.5f, 0.5f, 0.5f}, 1, {0, 0, 0});
        s.JointToWorld(b, QV_JOINT_BALL, {0, 1, 0});
        qvPhysWeakness record;
        Weakness linear, angular;
        linear.answer = angular.answer = c.answer;
        record.linearLimit = 100; // 4 a tick
        record.linearResponse = &linear;
        record.angularLimit = 50; // 2 a tick
        record.angularResponse = &angular;
        record.linearAccumulated = {c.oldLinear, 0, 0};
        b.joint.weakness = &record;
        qvPhysConstraintSet set;
        set.status = 1;
        b.o.constraintSet = &set;
        qvPhysConstraintRow rows[5];
        for (int i = 0; i < 5; ++i) {
            rows[i] = qvPhysConstraintRow{};
            rows[i].bodyA = &b.o;
        }
        rows[0].kind = QV_ROW_LINEAR_WEAK;
        rows[0].groupFollowers = 2;
        rows[1].kind = rows[2].kind = QV_ROW_LINEAR_WEAK;
        rows[3].kind = QV_ROW_ANGULAR_WEAK;
        rows[4].kind = QV_CONTACT_WORLD_POINT; // a free row of the pass
        float values[5] = {c.linearImpulse[0], c.linearImpulse[1], c.linearImpulse[2], c.angularImpulse, 7};
        const bool gaveWay = qv_Phys_WeakLimitCheck(s.Workspace(), &b.o, rows, values, 0, 4, 5, rows + 4, 1);
        EXPECT_EQ(gaveWay, c.gaveWay) << c.answer << " " << c.share;
        EXPECT_NEAR(values[4], 7 * c.share, 1e-5f) << "every impulse of the pass";
        EXPECT_NEAR(values[0], c.linearImpulse[0] * c.share, 1e-5f);
        const bool reached = c.share < 1 || c.answer != QV_PHYS_CHANGED;
        EXPECT_EQ(linear.calls, reached && !c.angularResponds ? 1 : 0);
        EXPECT_EQ(angular.calls, reached && c.angularResponds ? 1 : 0) << "only the first limit reached responds";
        if (c.angularResponds) {
            EXPECT_FLOAT_EQ(angular.limit, std::sqrt(50.0f));
        } else if (linear.calls) {
            EXPECT_FLOAT_EQ(linear.limit, 10.0f);
        }
        EXPECT_EQ(set.status, c.gaveWay ? -1 : 1) << "the tree's rows are made again";
        if (c.angularResponds) {
            // Both weak rows were examined: their accumulations go back to the share reached.
            EXPECT_NEAR(record.angularAccumulated.x, 2, 1e-5f);
            EXPECT_NEAR(record.linearAccumulated.z, 2, 1e-5f);
        }
    }
}

// A body hanging from a weak world joint: a load past the joint's linear limit makes it give way
// and the body falls; a strong joint holds.
TEST(PhysFrame, AWeakWorldJointGivesWayUnderItsLoad)
{
    struct Case {
        float limit;
        bool falls;
    } cases[] = {{50, true}, {5000, false}};
    for (const Case& c : cases) {
        Scene s;
        Body& b = s.Sphere(0.1f, 10, {0, -1, 0});
        b.o.faceCache = nullptr;
        s.JointToWorld(b, QV_JOINT_BALL, {0, 0, 0});
        qvPhysWeakness record;
        Weakness response;
        response.release = true;
        response.body = &b.o;
        record.linearLimit = c.limit;
        record.linearResponse = &response;
        b.joint.weakness = &record;
        s.Run(10);
        EXPECT_EQ(response.calls > 0, c.falls) << c.limit;
        if (c.falls) EXPECT_LT(b.o.start.P.y, -1.1f) << "free once the joint gave way";
        else EXPECT_NEAR(b.o.start.P.y, -1, 1e-3f) << "held";
    }
}

namespace {

int g_contactAnswer = QV_PHYS_DEFAULT;
int g_contactCalls = 0;
float g_contactArgs[2] = {};
float g_contactSums[2] = {};
int ContactCallback(const void*, float a, float b)
{
    ++g_contactCalls;
    g_contactArgs[0] = a;
    g_contactArgs[1] = b;
    g_contactSums[0] += a;
    g_contactSums[1] += b;
    return g_contactAnswer;
}

} // namespace

// After a solve without solution: a failed joint row's weakness answers on its angular side,
// then its linear side, and the last answer decides whether the tree's rows are made again; a
// failed free row's bodies hear (1000, -1), and a contact filter (option bit 4) on one of them
// stops it touching others when nobody answered.
TEST(PhysFrame, FailureCallbacksOfJointAndFreeRows)
{
    struct Case {
        float angularLimit, linearLimit;
        int angularAnswer, linearAnswer;
        bool jointMarked;
        int freeAnswer;
        bool filterOnOne;
        const char* order; // the responses asked, in order
        bool rebuilt, changed, filtered;
    } cases[] = {
        {10, 20, QV_PHYS_CHANGED, QV_PHYS_NO_RESPONSE, true, QV_PHYS_DEFAULT, false, "al", false, false, false},
        {10, 20, QV_PHYS_NO_RESPONSE, QV_PHYS_CHANGED, true, QV_PHYS_DEFAULT, false, "al", true, true, false},
        {10, 0, QV_PHYS_CHANGED, QV_PHYS_CHANGED, true, QV_PHYS_DEFAULT, false, "a", true, true, false},
        {0, 20, QV_PHYS_NO_RESPONSE, QV_PHYS_DEFAULT, true, QV_PHYS_DEFAULT, false, "l", false, false, false}, // 10: as 9
        {10, 20, QV_PHYS_CHANGED, QV_PHYS_CHANGED, false, QV_PHYS_DEFAULT, false, "", false, false, false},    // not failed
        {0, 0, 0, 0, false, QV_PHYS_CHANGED, true, "", false, true, false},
        {0, 0, 0, 0, false, QV_PHYS_DEFAULT, true, "", false, false, true},
        {0, 0, 0, 0, false, QV_PHYS_DEFAULT, false, "", false, false, false},
    };
    for (const Case& c : cases) {
        Scene s({0, 0, 0});
        Body& held = s.Box({0.5f, 0.5f, 0.5f}, 1, {0, 0, 0});
        Body& a = s.Box({0.5f, 0.5f, 0.5f}, 1, {3, 0, 0});
        Body& b = s.Box({0.5f, 0.5f, 0.5f}, 1, {4, 0, 0});
        s.JointToWorld(held, QV_JOINT_BALL, {0, 1, 0});
        std::string order;
        Weakness linear, angular;
        linear.answer = c.linearAnswer;
        angular.answer = c.angularAnswer;
        linear.order = angular.order = &order;
        qvPhysWeakness record;
        record.linearLimit = c.linearLimit;
        record.linearResponse = &linear;
        record.angularLimit = c.angularLimit;
        record.angularResponse = &angular;
        held.joint.weakness = &record;
        qvPhysConstraintSet set;
        held.o.constraintSet = &set;
        a.o.contactCallback = ContactCallback;
        if (c.filterOnOne) b.o.options |= 0x10;
        g_contactAnswer = c.freeAnswer;
        g_contactCalls = 0;

        qvPhysConstraintRow rows[2]{};
        rows[0].bodyA = &held.o; // a world joint row
        rows[0].kind = QV_ROW_LINEAR;
        rows[1].bodyA = &a.o; // a contact of two bodies
        rows[1].bodyB = &b.o;
        rows[1].kind = QV_CONTACT_PAIR_POINT;
        qvPhysWorkspace& ws = s.Workspace();
        ws.failed = qvLcpDependency{};
        if (c.jointMarked) ws.failed.bits[0] |= 1u;
        const bool freeMarked = c.freeAnswer != QV_PHYS_DEFAULT || c.filterOnOne || !c.jointMarked;
        if (freeMarked) ws.failed.bits[0] |= 2u;

        EXPECT_EQ(qv_Phys_FailureCallbacks(ws, rows, 1, 1), c.changed) << c.order << " " << c.freeAnswer;
        EXPECT_EQ(order, c.order);
        EXPECT_EQ(set.status == -1, c.rebuilt) << c.order;
        EXPECT_EQ(g_contactCalls, freeMarked ? 1 : 0);
        if (freeMarked) {
            EXPECT_EQ(g_contactArgs[0], 1000);
            EXPECT_EQ(g_contactArgs[1], -1);
        }
        EXPECT_EQ((b.o.flags & QV_PHYS_NO_BODY_CONTACT) != 0, c.filtered);
        EXPECT_EQ(a.o.flags & QV_PHYS_NO_BODY_CONTACT, 0u) << "only the body with the filter";
        EXPECT_FALSE(ws.failed.Test(0) || ws.failed.Test(1)) << "the set is cleared";
    }
    g_contactAnswer = QV_PHYS_DEFAULT;
}

// A resting box's contact call-back hears the floor's support per unit mass (gravity's change
// over a tick) with nothing cancelling out; an answer other than 10 starts the pass again, and
// the box is held all the same.
TEST(PhysFrame, AMembersContactCallbackHearsThePushOnItsTree)
{
    for (const int answer : {QV_PHYS_DEFAULT, QV_PHYS_CHANGED}) {
        Scene s;
        s.Floor(0);
        Body& b = s.Box({0.5f, 0.5f, 0.5f}, 4, {0, 0.5f, 0});
        Body& child = s.Box({0.2f, 0.2f, 0.2f}, 1, {0, 1.2f, 0});
        s.JointToParent(child, b, QV_JOINT_FIXED, {0, 1, 0});
        b.o.contactCallback = ContactCallback;
        b.o.flags |= QV_PHYS_NEVER_REST;
        s.Run(5);
        g_contactAnswer = answer;
        g_contactCalls = 0;
        g_contactSums[0] = g_contactSums[1] = 0;
        s.Tick();
        const int calls = g_contactCalls;
        const float reduced = g_contactSums[0], perMass = g_contactSums[1];
        g_contactAnswer = QV_PHYS_DEFAULT;
        s.Tick();
        if (answer == QV_PHYS_DEFAULT) {
            ASSERT_GE(calls, 1);
            // Summed over the tick's passes.
            EXPECT_NEAR(perMass, kG * QV_PHYS_STEP, 0.1f * kG * QV_PHYS_STEP) << "J / M over the whole tree";
            EXPECT_NEAR(reduced, 0, 1e-3f) << "every push along one normal";
        } else {
            EXPECT_GE(calls, 2) << "the pass starts again";
        }
        EXPECT_NEAR(Height(b), 0.5f, 0.03f);
    }
}

// A hanging chain of three boxes (world ball joint, two ball joints) whose middle link spins
// about the vertical against the top one: while the middle link carries more than its own
// weight and its lever lies along its load, the re-solve takes out the relative spin; a bent or
// unloaded link, or one without relative spin, makes no row.
TEST(PhysFrame, TheRelaxationBrakesTheSpinOfALoadedStraightLink)
{
    constexpr float kPi = 3.14159265f;
    struct Case {
        const char* name;
        float bend;       // degrees of the middle link's lever off the vertical
        float bottomMass; // kg (the middle link has 1)
        float spin;       // rad/s of the middle link about its lever
        bool braked;
    } cases[] = {
        {"straight and loaded", 0, 1, 2, true},
        {"no relative spin", 0, 1, 0, false},
        {"bent", 30, 1, 2, false},
        {"unloaded", 0, 0.005f, 2, false},
    };
    for (const Case& c : cases) {
        Scene s;
        const float a = c.bend * kPi / 180;
        const qvV3 dir{std::sin(a), -std::cos(a), 0};
        qvM34 tilt;
        qv_M34_SetRotZ(c.bend, tilt);
        Body& top = s.Box({0.05f, 0.25f, 0.05f}, 1, {0, -0.25f, 0});
        Body& mid = s.Box({0.05f, 0.25f, 0.05f}, 1, Add({0, -0.5f, 0}, Mul(dir, 0.25f)), 0, &tilt);
        Body& bottom = s.Box({0.05f, 0.25f, 0.05f}, c.bottomMass, Add({0, -0.75f, 0}, Mul(dir, 0.5f)));
        s.JointToWorld(top, QV_JOINT_BALL, {0, 0, 0});
        s.JointToParent(mid, top, QV_JOINT_BALL, {0, -0.5f, 0});
        s.JointToParent(bottom, mid, QV_JOINT_BALL, Add({0, -0.5f, 0}, Mul(dir, 0.5f)));
        Body* links[] = {&top, &mid, &bottom};
        for (Body* b : links) {
            qvPhysicsObject& o = b->o;
            o.inverseInertia = {1 / o.inertia.x, 1 / o.inertia.y, 1 / o.inertia.z};
            o.velocity = {0, -kG * QV_PHYS_STEP, 0};
            qv_PhysBody_RefreshLocalVelocity(o);
        }
        mid.o.angularVelocity = {0, c.spin, 0}; // about its own long axis
        qvPhysWorkspace& ws = s.Workspace();
        qv_Phys_AdvanceTree(ws, &top.o, -1);
        ASSERT_NE(top.o.constraintSet, nullptr) << c.name;
        const qvV3 before = Sub(WorldDir(mid.o.start, mid.o.angularVelocity), WorldDir(top.o.start, top.o.angularVelocity));
        const int rounds = qv_Phys_Relax(ws, &top.o);
        const qvV3 after = Sub(WorldDir(mid.o.start, mid.o.angularVelocity), WorldDir(top.o.start, top.o.angularVelocity));
        if (c.braked) {
            EXPECT_GE(rounds, 1) << c.name;
            EXPECT_LT(qv_V3_Length(after), 0.05f * qv_V3_Length(before)) << c.name;
        } else {
            EXPECT_EQ(rounds, 0) << c.name;
            EXPECT_EQ(qv_V3_Length(Sub(after, before)), 0.0f) << c.name;
        }
        // The joints still hold: no velocity error along any tree row.
        const int n = top.o.constraintSet->count;
        std::vector<float> errors(size_t(n), 0);
        qv_PhysRows_Velocities(errors.data(), top.o.treeRows, n);
        for (int i = 0; i < n; ++i) EXPECT_LT(std::fabs(errors[size_t(i)]), 1e-3f) << c.name << " row " << i;
    }

    // A swinging chain with the relaxation on keeps its anchors and gains no energy.
    Scene s;
    std::vector<Body*> links;
    const qvV3 dir{0.5f, -0.8660254f, 0};
    for (int i = 0; i < 4; ++i) {
        Body& b = s.Sphere(0.05f, 1, Mul(dir, 0.5f * float(i + 1)));
        b.o.faceCache = nullptr;
        links.push_back(&b);
    }
    s.JointToWorld(*links[0], QV_JOINT_BALL, {0, 0, 0});
    for (int i = 1; i < 4; ++i) s.JointToParent(*links[i], *links[i - 1], QV_JOINT_BALL, Mul(dir, 0.5f * float(i)));
    links[0]->o.flags |= QV_PHYS_RELAX;
    const float e0 = s.EnergyPerMass(-3);
    float worstAnchor = 0, worstEnergy = 0;
    for (int n = 0; n < 200; ++n) {
        s.Tick();
        for (int i = 1; i < 4; ++i)
            worstAnchor = std::fmax(worstAnchor, qv_V3_Length(Sub(WorldPoint(links[i]->o.start, links[i]->joint.childAnchor),
                                                                  WorldPoint(links[i - 1]->o.start, links[i]->joint.parentAnchor))));
        worstEnergy = std::fmax(worstEnergy, s.EnergyPerMass(-3) / e0 - 1);
    }
    EXPECT_LT(worstAnchor, 1e-3f);
    EXPECT_LT(worstEnergy, 0.01f);
}

// A tree's members are collected depth first, a composite member standing for its own members.
// A resting tree whose owner consults its delegate and hears 12 has its members linked in after it
// and the pair met again: the delegate is asked twice in the tick of the first touch, and the
// falling box then lands on the tree.
TEST(PhysFrame, CompositeMembersAndTreesLinkedIntoTheCandidates)
{
    qvPhysicsObject r, a, a1, k, k1, k2, k21;
    auto adopt = [](qvPhysicsObject& parent, std::initializer_list<qvPhysicsObject*> children) {
        qvPhysicsObject** link = &parent.firstChild;
        for (qvPhysicsObject* c : children) {
            c->parent = &parent;
            *link = c;
            link = &c->nextSibling;
        }
    };
    adopt(r, {&a, &k});
    adopt(a, {&a1});
    adopt(k, {&k1, &k2});
    adopt(k2, {&k21});
    k.flags |= QV_PHYS_COMPOSITE;
    k2.flags |= QV_PHYS_COMPOSITE;
    qvPhysicsObject* members[8];
    ASSERT_EQ(qv_Phys_CollectMembers(&r, members, 0, 8), 4);
    const qvPhysicsObject* expected[] = {&a, &a1, &k1, &k21};
    for (int i = 0; i < 4; ++i) EXPECT_EQ(members[i], expected[i]) << i;
    EXPECT_EQ(qv_Phys_CollectMembers(&r, members, 0, 2), 2) << "the capacity holds";

    struct Linker : qvIDynSimpleObjectDelegate {
        std::vector<int> answers{12, 10}, ticks;
        const int* tick = nullptr;
        int OnContact(qvPhysicsObject*, qvPhysicsObject*) override
        {
            const int answer = ticks.size() < answers.size() ? answers[ticks.size()] : 10;
            ticks.push_back(*tick);
            return answer;
        }
        void OnWake(qvPhysicsObject*) override {}
        void OnSleep(qvPhysicsObject*) override {}
        void OnSettled(qvPhysicsObject*) override {}
    } linker;
    Scene s;
    linker.tick = &s.ticks;
    s.Floor(0);
    Body& root = s.Box({0.5f, 0.5f, 0.5f}, 10, {0, 0.5f, 0});
    Body& part = s.Box({0.5f, 0.5f, 0.5f}, 10, {1, 0.5f, 0});
    s.JointToParent(part, root, QV_JOINT_FIXED, {0.5f, 0.5f, 0});
    part.o.flags |= QV_PHYS_WELDED;
    qv_M34_MulInverseInto(part.o.start, root.o.start, part.o.relative);
    s.Run(40);
    ASSERT_TRUE(root.o.resting);
    root.owner.contactConsult = true;
    root.o.delegate = &linker;
    Body& falling = s.Box({0.2f, 0.2f, 0.2f}, 1, {0, 1.5f, 0});
    s.Run(40);
    ASSERT_GE(linker.ticks.size(), 2u);
    EXPECT_EQ(linker.ticks[0], linker.ticks[1]) << "met again in the same pass";
    EXPECT_NEAR(Height(falling), 1.2f, 0.03f) << "on the tree";
}

// A composite member stands for its members in the candidates of other bodies: a box dropped on
// the member of a composite part lands on it, while one dropped on the composite part itself meets
// only the floor below it.
TEST(PhysFrame, ACompositePartMeetsOtherBodiesThroughItsMembers)
{
    Scene s;
    s.Floor(0);
    Body& root = s.Box({0.5f, 0.5f, 0.5f}, 10, {0, 0.5f, 0});
    Body& composite = s.Box({0.5f, 0.5f, 0.5f}, 10, {2, 0.5f, 0});
    Body& member = s.Box({0.5f, 0.5f, 0.5f}, 10, {4, 0.5f, 0});
    s.JointToParent(composite, root, QV_JOINT_FIXED, {1, 0.5f, 0});
    s.JointToParent(member, composite, QV_JOINT_FIXED, {3, 0.5f, 0});
    for (Body* b : {&composite, &member}) b->o.flags |= QV_PHYS_WELDED;
    composite.o.flags |= QV_PHYS_COMPOSITE;
    qv_M34_MulInverseInto(composite.o.start, root.o.start, composite.o.relative);
    qv_M34_MulInverseInto(member.o.start, composite.o.start, member.o.relative);
    s.Run(30);
    Body& onMember = s.Box({0.2f, 0.2f, 0.2f}, 1, {4, 1.5f, 0});
    Body& onComposite = s.Box({0.2f, 0.2f, 0.2f}, 1, {2, 1.5f, 0});
    s.Run(60);
    EXPECT_NEAR(Height(onMember), 1.2f, 0.03f) << "on the member";
    EXPECT_NEAR(Height(onComposite), 0.2f, 0.03f) << "through the composite part, on the floor";
    EXPECT_NEAR(Height(member), 0.5f, 0.01f);
}
