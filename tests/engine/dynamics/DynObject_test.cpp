// The body classes: their defaults, their layout, destruction with and without a lump, one body
// a lump, and the delegate's operations at their moments in a recorded physics scene.
#include "engine/dynamics/DynObject.h"

#include "DynTestLump.h"
#include "engine/physics/PhysScene.h"
#include "engine/system/ErrorCodes.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

struct Recorder : qvIDynSimpleObjectDelegate {
    std::vector<std::string> calls;
    void OnActivate(qvPhysicsObject*) override { calls.push_back("activate"); }
    void OnRemove(qvPhysicsObject*) override { calls.push_back("remove"); }
    void OnWake(qvPhysicsObject*) override { calls.push_back("wake"); }
    void OnSleep(qvPhysicsObject*) override { calls.push_back("sleep"); }
    void OnSettled(qvPhysicsObject*) override { calls.push_back("settled"); }
    int OnContact(qvPhysicsObject*, qvPhysicsObject*) override
    {
        calls.push_back("contact");
        return QV_PHYS_DEFAULT;
    }
};

int g_collisionDeleted = 0;
struct Collision : qvIDynCollisionDelegate {
    ~Collision() override { ++g_collisionDeleted; }
    void OnBreak(qvPhysicsObject*, qvPhysicsObject*) override {}
};

int g_released = 0;
struct Breakable : qvIDynBreakableObject {
    void Release() override { ++g_released; }
    bool ShouldBreak(const void*, float, qvPhysConstraintRow*, int, float&) override { return false; }
    void Break(const void*) override {}
    void OnImpulseScale(float) override {}
};

using DynObject = DynFixture;

TEST(DynObjectClasses, NewBodiesHaveTheirDefaultsAndTheRecordKeepsItsLayout)
{
    const qvPhysicsObject plain;
    EXPECT_EQ(plain.activity, 0u);
    EXPECT_EQ(plain.delegate, qv_Phys_NullDelegate());
    EXPECT_EQ(plain.flags, uint32_t(QV_PHYS_LOCAL_CONTROL)); // only the local-control option
    EXPECT_EQ(plain.breakable, nullptr);
    EXPECT_EQ(plain.lump, nullptr);
    EXPECT_EQ(plain.spinScale, 1.0f);
    const qvDynSimpleObject simple;
    EXPECT_EQ(simple.collisionDelegate, nullptr);
    EXPECT_EQ(simple.delegate, qv_Phys_NullDelegate());
    // The null delegate does nothing and accepts contacts.
    qvPhysicsObject body;
    EXPECT_EQ(qv_Phys_NullDelegate()->OnContact(&body, nullptr), QV_PHYS_DEFAULT);

    // The frame's fields keep their places behind the class's table pointer.
    const auto offset = [&](const void* field) {
        return static_cast<const uint8_t*>(field) - reinterpret_cast<const uint8_t*>(&plain);
    };
    EXPECT_EQ(offset(&plain.owner), 8);
    EXPECT_EQ(offset(&plain.velocity), 56);
    EXPECT_EQ(offset(&plain.sceneMatrix), 248);
    EXPECT_EQ(offset(&plain.delegate), 408);
    EXPECT_EQ(sizeof(qvPhysicsObject), size_t(QV_PHYS_OBJECT_SIZE));
}

TEST_F(DynObject, DestroyingAnActiveBodyTellsItsDelegateOnceThenLeavesItsWorld)
{
    qvPhysicsObject* head = nullptr;
    qvPhysWorkspace* ws = qv_PhysWorkspace_Create();
    qvPhysicsObject neighbour;
    qv_DynObject_AddToWorld(&neighbour, &head, ws);
    Recorder recorder;
    g_collisionDeleted = g_released = 0;
    Breakable breakable;
    {
        auto* body = new qvDynSimpleObject;
        body->delegate = &recorder;
        body->collisionDelegate = new Collision;
        body->breakable = &breakable;
        ASSERT_EQ(qv_DynObject_Attach(lumps[0].AsLump(), body), 0);
        qv_DynObject_AddToWorld(body, &head, ws);
        qv_DynObject_SetFlags(body, 0x1, 0);
        qv_DynObject_SetFlags(body, 0x2, 0); // already active: no second call
        EXPECT_EQ(head, body);
        delete body;
    }
    EXPECT_EQ(recorder.calls, (std::vector<std::string>{"activate", "remove"}));
    EXPECT_EQ(head, &neighbour);
    EXPECT_EQ(neighbour.previous, nullptr);
    EXPECT_EQ(lumps[0].physics, nullptr);
    EXPECT_EQ(lumps[0].ref.element, nullptr);
    EXPECT_EQ(g_collisionDeleted, 1);
    EXPECT_EQ(g_released, 1);

    // A borrowed collision delegate survives its body; an inactive body tells nobody.
    Collision borrowed;
    recorder.calls.clear();
    {
        qvDynSimpleObject body;
        body.delegate = &recorder;
        body.collisionDelegate = &borrowed;
        body.ownership = QV_DYN_OWN_COLLISION_BORROWED;
        ASSERT_EQ(qv_DynObject_Attach(lumps[0].AsLump(), &body), 0);
    }
    EXPECT_EQ(g_collisionDeleted, 1);
    EXPECT_TRUE(recorder.calls.empty());
    qv_DynObject_RemoveFromWorld(&neighbour);
    EXPECT_EQ(head, nullptr);
    qv_PhysWorkspace_Destroy(ws);
}

TEST_F(DynObject, ALumpCarriesOneBodyAndDetachGivesItBack)
{
    TestLump& lump = lumps[1];
    qvDynSimpleObject first, second;
    ASSERT_EQ(qv_DynObject_Attach(lump.AsLump(), &first), 0);
    EXPECT_EQ(qv_DynObject_Attach(lump.AsLump(), &second), QV_ERR_DYN_HAS_ELEMENT);
    EXPECT_EQ(qv_DynLump_Physics(lump.AsLump()), &first);
    EXPECT_EQ(second.lump, nullptr);
    EXPECT_EQ(first.sceneMatrix, &lump.matrix);
    EXPECT_EQ(qv_DynObject_Attach(nullptr, &second), QV_ERR_INVALID_PARAM);

    // Through the physics record's own Detach a backwards-compatible body leaves and deletes itself.
    first.Detach();
    EXPECT_EQ(lump.physics, nullptr);
    EXPECT_EQ(first.lump, nullptr);
    auto* old = new qvDynSimpleObjectBackwardsCompatible;
    Recorder recorder;
    old->delegate = &recorder;
    ASSERT_EQ(qv_DynObject_Attach(lump.AsLump(), old), 0);
    qv_DynObject_SetFlags(old, 0x4, 0);
    static_cast<qvPhysicsObject*>(old)->Detach();
    EXPECT_EQ(lump.physics, nullptr);
    EXPECT_EQ(recorder.calls, (std::vector<std::string>{"activate", "remove"}));
    // A plain physics record taken out through the hook is deleted by it.
    auto* plain = new qvPhysicsObject;
    ASSERT_EQ(qv_DynObject_Attach(lump.AsLump(), plain), 0);
    plain->Detach();
    EXPECT_EQ(lump.physics, nullptr);
}

int g_wakeLinks = 0, g_sleepLinks = 0;

TEST_F(DynObject, TheDelegateAndTheElementHearEachMomentOfTheBodysLifeInAScene)
{
    using namespace physscene;
    Scene s;
    s.Floor(0);
    Body& box = s.Box({0.5f, 0.5f, 0.5f}, 1, {0, 0.52f, 0});
    s.Box({0.5f, 0.5f, 0.5f}, 1, {3, 0.5f, 0});
    // The box is the body of a lump: the physics places the lump's matrix.
    TestLump& lump = lumps[2];
    lump.matrix = box.scene;
    ASSERT_EQ(qv_DynObject_Attach(lump.AsLump(), &box.o), 0);
    qv_DynElement_SetTracked(&lump.ref, QV_DYN_MOTION_MASK);
    qvDynLinkCallbacks wake{}, sleep{};
    wake.update = [](qvDynRef*, qvDynLinkType*, qvDynLinkType*, void*) { return ++g_wakeLinks < 0; };
    sleep.update = [](qvDynRef*, qvDynLinkType*, qvDynLinkType*, void*) { return ++g_sleepLinks < 0; };
    qvDynPhysLinks links;
    links.wake = qv_DynLinkType_Create(0, nullptr);
    links.sleep = qv_DynLinkType_Create(0, nullptr);
    qvDynLinkType* onWake = qv_DynLinkType_CreateBehaviour(0, &wake);
    qvDynLinkType* onSleep = qv_DynLinkType_CreateBehaviour(0, &sleep);
    qv_DynLink_Create(&lump.ref, links.wake, onWake, nullptr);
    qv_DynLink_Create(&lump.ref, links.sleep, onSleep, nullptr);
    qv_DynObject_FillPhysHooks(s.hooks, &links);
    g_wakeLinks = g_sleepLinks = 0;

    Recorder recorder;
    box.o.delegate = &recorder;
    qv_DynObject_SetFlags(&box.o, 0x1, 0);
    // Moved from outside into the other box: the delegate decides the contact.
    box.o.state = 2;
    lump.matrix.P = {2.05f, 0.5f, 0};
    s.Tick();
    // Moving, the body marks its motion attributes changed.
    EXPECT_EQ(qv_DynElement_ChangedMask(&lump.ref) & QV_DYN_MOTION_MASK, QV_DYN_MOTION_MASK);
    // Left alone it comes to rest and sleeps with its island, running its sleep links.
    for (int i = 0; i < 400 && !box.o.resting; ++i) s.Tick();
    ASSERT_TRUE(box.o.resting);
    EXPECT_GE(g_sleepLinks, 1);
    EXPECT_EQ(g_wakeLinks, 0);
    // Moved while asleep (between frames, where the core has no hooks): it wakes.
    qv_Phys_UpdateObjectPlacement(&box.o, nullptr);
    // The wake hook runs the element's links of the wake type only.
    s.hooks.wakeLinks(s.hooks.user, &box.o);
    EXPECT_EQ(g_wakeLinks, 1);
    qv_DynObject_SetFlags(&box.o, 0, ~0u);

    ASSERT_FALSE(recorder.calls.empty());
    EXPECT_EQ(recorder.calls.front(), "activate");
    EXPECT_EQ(recorder.calls.back(), "remove");
    const auto position = [&](const char* name) {
        for (size_t i = 0; i < recorder.calls.size(); ++i)
            if (recorder.calls[i] == name) return int(i);
        return -1;
    };
    EXPECT_GT(position("contact"), position("activate"));
    EXPECT_GT(position("sleep"), position("contact"));
    EXPECT_GT(position("wake"), position("sleep"));

    qv_DynObject_Detach(lump.AsLump()); // the element and its links go with the body
    EXPECT_EQ(links.wake->nodes, nullptr);
    for (qvDynLinkType* type : {links.wake, links.sleep, onWake, onSleep}) qv_DynLinkType_Destroy(type);
}

} // namespace
