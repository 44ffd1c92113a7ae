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
