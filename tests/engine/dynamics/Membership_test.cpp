// World membership and the joint hierarchy on the scene graph's own lumps: adding (errors,
// placement), flags and the physics list, joining and unjointing, removal that keeps children in
// the world, the world matrix below an active body, and what destroying a body or its lump leaves
// behind (nothing pointing at it).
#include "DynSceneFixtures.h"
#include "engine/dynamics/CollisionParams.h"
#include "engine/dynamics/DynController.h"
#include "engine/dynamics/DynLink.h"
#include "engine/dynamics/DynObject.h"
#include "engine/dynamics/Forces.h"
#include "engine/dynamics/Impacts.h"
#include "engine/dynamics/Joints.h"
#include "engine/dynamics/Membership.h"
#include "engine/dynamics/NetStates.h"
#include "engine/dynamics/Springs.h"
#include "engine/maths/Form.h"
#include "engine/maths/Shape.h"
#include "engine/physics/PhysMemory.h"
#include "engine/physics/PhysWorld.h"
#include "engine/render/Material.h"
#include "engine/scene/Lump.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

namespace {

struct CountingDelegate : qvIDynSimpleObjectDelegate {
    int activated = 0, removed = 0;
    void OnActivate(qvPhysicsObject*) override { ++activated; }
    void OnRemove(qvPhysicsObject*) override { ++removed; }
};

class Membership : public ::testing::Test {
protected:
    void SetUp() override
    {
        qv_DynObject_UseSceneLumps();
        ASSERT_EQ(qv_DynCtrl_Initialise(), 0);
        ASSERT_EQ(qv_DynLink_CreatePools(), 0);
        ASSERT_EQ(qv_PhysMemory_Create(), 0);
        ASSERT_EQ(qv_DynForce_CreatePools(), 0);
        workspace = qv_PhysWorkspace_Create();
        ASSERT_NE(workspace, nullptr);
        world.workspace = workspace;
        qvFormDesc d;
        d.kind = QV_FORM_ALIGNED_CUBOID;
        d.box = qvBox{{-0.5f, -0.5f, -0.5f}, {0.5f, 0.5f, 0.5f}};
        qvForm* form = nullptr;
        ASSERT_EQ(qv_Form_Create(d, form), 0);
        box.AddForm(form);
        root = qv_Lump_New("root");
    }
    void TearDown() override
    {
        qv_Lump_Destroy(root); // releases every body still on a lump
        owned.clear();
        qv_DynForce_DestroyPools();
        qv_PhysMemory_Destroy();
        qv_PhysWorkspace_Destroy(workspace);
        qv_DynLink_DestroyPools();
        EXPECT_EQ(qv_DynCtrl_ShutDown(), 0);
        qv_DynObject_ForgetSceneLumps();
        qv_DynList_DestroyPool();
    }

    // A lump below parent (the root when none) at position, carrying a new simple object.
    QV::Lump* BodyLump(qvV3 position, QV::Lump* parent = nullptr, qvShape* shape = nullptr)
    {
        QV::Lump* l = qv_Lump_New();
        l->matrix.P = position;
        qv_Lump_AttachLast(l, parent ? parent : root);
        auto* body = new qvDynSimpleObject;
        body->mass = 1;
        body->inertia = {1, 1, 1};
        body->shape = shape ? shape : &box;
        body->delegate = &delegate;
        owned.emplace_back(body);
        EXPECT_EQ(qv_DynObject_Attach(l, body), 0);
        return l;
    }
    static qvPhysicsObject* B(QV::Lump* l) { return qv_DynLump_Physics(l); }
    std::vector<QV::Lump*> WorldLumps() const
    {
        std::vector<QV::Lump*> out;
        for (QV::Lump* l = world.firstLump; l; l = B(l)->nextLump) out.push_back(l);
        return out;
    }
    std::vector<qvPhysicsObject*> PhysicsList() const
    {
        std::vector<qvPhysicsObject*> out;
        for (qvPhysicsObject* o = world.physics; o; o = o->next) out.push_back(o);
        return out;
    }

    qvPhysWorkspace* workspace = nullptr;
    qvDynWorld world;
    qvShape box;
    QV::Lump* root = nullptr;
    CountingDelegate delegate;
    std::vector<std::unique_ptr<qvDynSimpleObject>> owned; // deleted after their lumps let go
};

TEST_F(Membership, TheSceneLayoutReachesALumpsFields)
{
    QV::Lump* l = BodyLump({1, 2, 3});
    EXPECT_EQ(qv_DynLump_Ref(l), reinterpret_cast<qvDynRef*>(&l->dynElement));
    EXPECT_EQ(qv_DynLump_Matrix(l), &l->matrix);
    EXPECT_EQ(static_cast<void*>(qv_DynLump_Physics(l)), l->dynObject);
    EXPECT_EQ(qv_DynLump_Flags(l), &l->flags);
    EXPECT_NE(qv_DynLump_Ref(l)->element, nullptr);
}

TEST_F(Membership, AddingChecksInOrderAndPlacesAtAMinusB)
{
    QV::Lump* bare = qv_Lump_New();
    qv_Lump_AttachLast(bare, root);
    qvShape empty;
    QV::Lump* formless = BodyLump({0, 0, 0}, nullptr, &empty);
    QV::Lump* a = BodyLump({5, 5, 5});
    const qvV3 at{1, 2, 3}, back{1, 0, 0};

    struct Case {
        QV::Lump* lump;
        const qvV3 *a, *b;
        uint32_t flags;
        int result;
    };
    const Case cases[] = {
        {bare, nullptr, nullptr, 0x800, 212},      // no body
        {formless, nullptr, nullptr, 0x800, 219},  // simulated without forms
        {formless, nullptr, nullptr, 0x1000, 0},   // not simulated: added
        {formless, nullptr, nullptr, 0x1000, 214}, // twice
        {a, &at, &back, 0x800, 0},                 // at a - b
    };
    for (const Case& c : cases) EXPECT_EQ(qv_DynWorld_AddObject(&world, c.lump, c.a, c.b, c.flags), c.result);
    EXPECT_EQ(WorldLumps(), (std::vector<QV::Lump*>{a, formless}));
    EXPECT_EQ(PhysicsList(), (std::vector<qvPhysicsObject*>{B(a)}));
    EXPECT_EQ(B(a)->physicsMatrix.P.x, 0);
    EXPECT_EQ(B(a)->physicsMatrix.P.y, 2);
    EXPECT_EQ(B(a)->physicsMatrix.P.z, 3);
    EXPECT_EQ(a->matrix.P.y, 2);
    EXPECT_EQ(B(a)->workspace, workspace);
    EXPECT_EQ(delegate.activated, 2);
    // A alone, -B alone.
    EXPECT_EQ(qv_DynWorld_RemoveObject(a), 0);
    EXPECT_EQ(qv_DynWorld_AddObject(&world, a, nullptr, &back, 0x800), 0);
    EXPECT_EQ(B(a)->physicsMatrix.P.x, -1);
    EXPECT_EQ(qv_DynWorld_RemoveObject(a), 0);
    EXPECT_EQ(qv_DynWorld_RemoveObject(a), 215);
    EXPECT_EQ(qv_DynWorld_RemoveObject(bare), 212);
    EXPECT_EQ(WorldLumps(), (std::vector<QV::Lump*>{formless}));
    EXPECT_TRUE(PhysicsList().empty());
}

TEST_F(Membership, FlagsToZeroTellsTheDelegateOnceAndPutsTheMatrixBackInParentSpace)
{
    QV::Lump* holder = qv_Lump_New();
    holder->matrix.P = {10, 0, 0};
    qv_Lump_AttachLast(holder, root);
    QV::Lump* l = BodyLump({1, 2, 3}, holder);
    EXPECT_EQ(qv_DynWorld_AddObject(&world, l, nullptr, nullptr, 0x800), 0);
    // Active: the matrix is held in world space, and the physics sees the same placement.
    EXPECT_TRUE(l->flags & LUMP_ABSOLUTE);
    EXPECT_EQ(l->matrix.P.x, 11);
    EXPECT_EQ(B(l)->physicsMatrix.P.x, 11);
    qv_DynObject_SetFlags(l, 0);
    qv_DynObject_SetFlags(l, 0);
    EXPECT_EQ(delegate.removed, 1);
    EXPECT_FALSE(l->flags & LUMP_ABSOLUTE);
    EXPECT_EQ(l->matrix.P.x, 1);
    EXPECT_TRUE(PhysicsList().empty());
    // Back on: into the list again, and ClearSimFlags keeps the other bits.
    qv_DynObject_SetFlags(l, 0x800 | 0x1 | 0x100);
    EXPECT_EQ(PhysicsList(), (std::vector<qvPhysicsObject*>{B(l)}));
    qv_DynObject_ClearSimFlags(l);
    EXPECT_EQ(B(l)->activity, 0x100u);
    EXPECT_TRUE(PhysicsList().empty());
}

// Leaving the world puts the matrix back in parent space, except for a lump that an octree or a
// pool places in world space: one with a collision slot (octree or member record), a pool number
// or pool flags. The broken-object ring is emptied on the way.
TEST_F(Membership, OnlyAPlainLumpGoesBackToParentSpace)
{
    struct Case {
        const char* what;
        bool slot;
        uint16_t poolNumber, poolFlags;
        bool back;
    };
    const Case cases[] = {
        {"plain", false, 0, 0, true},
        {"collision slot", true, 0, 0, false},
        {"pool number", false, 3, 0, false},
        {"pool flags", false, 0, 0x8, false},
    };
    uint32_t dummySlot = 0; // never read: only tested for presence
    for (const Case& c : cases) {
        QV::Lump* holder = qv_Lump_New();
        holder->matrix.P = {10, 0, 0};
        qv_Lump_AttachLast(holder, root);
        QV::Lump* l = BodyLump({1, 2, 3}, holder);
        ASSERT_EQ(qv_DynWorld_AddObject(&world, l, nullptr, nullptr, 0x800), 0) << c.what;
        ASSERT_TRUE(l->flags & LUMP_ABSOLUTE) << c.what;
        if (c.slot) l->collisionTree = &dummySlot;
        l->poolNumber = c.poolNumber;
        l->poolFlags = c.poolFlags;
        qv_DynNet_RecordBrokenState(l, nullptr); // the ring may name the body: leaving empties it
        EXPECT_EQ(qv_DynWorld_RemoveObject(l), 0) << c.what;
        EXPECT_EQ(qv_DynNet_BrokenCount(), 0) << c.what;
        EXPECT_EQ((l->flags & LUMP_ABSOLUTE) == 0, c.back) << c.what;
        EXPECT_EQ(l->matrix.P.x, c.back ? 1.0f : 11.0f) << c.what;
        l->collisionTree = nullptr;
        l->poolNumber = l->poolFlags = 0;
    }
}

TEST_F(Membership, JoinedChildrenHangBelowTheirParentAndUnjointToTheTopLevel)
{
    world.defaultFlags = 0x800;
    QV::Lump* parent = BodyLump({0, 0, 0});
    QV::Lump* child = BodyLump({0, -1, 0});
    QV::Lump* grandchild = BodyLump({0, -2, 0});
    ASSERT_EQ(qv_DynWorld_AddObject(&world, parent, nullptr, nullptr, 0x1), 0);
    ASSERT_EQ(qv_DynObject_JoinChild(parent, child), 0);
    ASSERT_EQ(qv_DynObject_JoinChild(child, grandchild), 0);
    EXPECT_EQ(qv_DynObject_JoinChild(grandchild, parent), 30); // would hang below its own descendant
    EXPECT_EQ(qv_DynObject_Unjoint(parent), 30);               // no joint parent

    EXPECT_EQ(WorldLumps(), (std::vector<QV::Lump*>{parent}));
    EXPECT_EQ(B(parent)->firstChildLump, child);
    EXPECT_EQ(B(child)->jointParent, parent);
    EXPECT_EQ(B(grandchild)->world, &world);
    // In the physics tree under the parent, with a point joint at the current placement.
    EXPECT_EQ(B(child)->parent, B(parent));
    EXPECT_EQ(B(parent)->firstChild, B(child));
    EXPECT_EQ(B(grandchild)->parent, B(child));
    EXPECT_EQ(PhysicsList(), (std::vector<qvPhysicsObject*>{B(parent)}));
    ASSERT_NE(B(child)->jointToParent, nullptr);
    EXPECT_EQ(B(child)->jointToParent->kind, 3);
    EXPECT_EQ(B(child)->jointToParent->parentAnchor.y, -1);
    EXPECT_EQ(qv_DynJoint_Find(child, parent), B(child)->jointToParent);

    // Unjointed: top level of the same world with its flags, its own child still below it.
    B(child)->activity |= 0x1000;
    const uint32_t flags = B(child)->activity;
    ASSERT_EQ(qv_DynObject_Unjoint(child), 0);
    EXPECT_EQ(B(child)->activity, flags);
    EXPECT_EQ(B(child)->jointParent, nullptr);
    EXPECT_EQ(B(child)->parent, nullptr);
    EXPECT_EQ(B(parent)->firstChild, nullptr);
    EXPECT_EQ(B(parent)->firstChildLump, nullptr);
    EXPECT_EQ(B(child)->jointToParent->kind, 0);
    EXPECT_EQ(WorldLumps(), (std::vector<QV::Lump*>{child, parent}));
    EXPECT_EQ(PhysicsList(), (std::vector<qvPhysicsObject*>{B(child), B(parent)}));
    EXPECT_EQ(B(grandchild)->parent, B(child));
    EXPECT_EQ(B(grandchild)->workspace, workspace);
}

TEST_F(Membership, RemovingAParentLeavesEachChildInTheWorldWithItsOwnFlags)
{
    world.defaultFlags = 0x800;
    QV::Lump* parent = BodyLump({0, 0, 0});
    QV::Lump* kids[3] = {BodyLump({1, 0, 0}), BodyLump({2, 0, 0}), BodyLump({3, 0, 0})};
    ASSERT_EQ(qv_DynWorld_AddObject(&world, parent, nullptr, nullptr, 0), 0);
    for (int i = 0; i < 3; ++i) {
        ASSERT_EQ(qv_DynObject_JoinChild(parent, kids[i]), 0);
        qv_DynObject_AddFlags(kids[i], 0x1u << i);
    }
    ASSERT_NE(qv_DynForce_QueueTimed(parent, QV_DYN_ACT_FORCE, 0, false), nullptr);
    EXPECT_EQ(qv_DynWorld_RemoveObject(parent), 0);
    EXPECT_EQ(qv_DynForce_PoolLive(1), 0); // its timed action went with it
    EXPECT_EQ(B(parent)->world, nullptr);
    EXPECT_EQ(B(parent)->activity, 0u);
    EXPECT_EQ(B(parent)->firstChild, nullptr);
    const std::vector<QV::Lump*> lumps = WorldLumps();
    EXPECT_EQ(lumps.size(), 3u);
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(B(kids[i])->jointParent, nullptr);
        EXPECT_EQ(B(kids[i])->world, &world);
        EXPECT_EQ(B(kids[i])->activity, 0x800u | (0x1u << i));
    }
    EXPECT_EQ(PhysicsList().size(), 3u);
    // The tree walk removes the rest, children first.
    ASSERT_EQ(qv_DynObject_JoinChild(kids[0], kids[1]), 0);
    EXPECT_EQ(qv_DynObject_RemoveTree(kids[0]), 0);
    EXPECT_EQ(WorldLumps(), (std::vector<QV::Lump*>{kids[2]}));
    EXPECT_EQ(B(kids[1])->world, nullptr);
    // Clearing the world takes out what is left, trees included.
    ASSERT_EQ(qv_DynObject_JoinChild(kids[2], kids[0]), 0);
    ASSERT_EQ(qv_DynWorld_AddObject(&world, parent, nullptr, nullptr, 0), 0);
    qv_DynWorld_Clear(&world);
    EXPECT_EQ(world.firstLump, nullptr);
    EXPECT_EQ(world.physics, nullptr);
    for (QV::Lump* l : {parent, kids[0], kids[2]}) EXPECT_EQ(B(l)->world, nullptr);
}

TEST_F(Membership, TheWorldMatrixComesThroughTheNearestActiveBody)
{
    QV::Lump* carrier = BodyLump({0, 0, 0});
    QV::Lump* part = qv_Lump_New();
    part->matrix.P = {0, 1, 0};
    qv_Lump_AttachLast(part, carrier);
    qvM34 out;
    qv_DynObject_GlobalMatrix(part, out); // the carrier is not active: the scene's placement
    EXPECT_EQ(out.P.y, 1);
    ASSERT_EQ(qv_DynWorld_AddObject(&world, carrier, nullptr, nullptr, 0x800), 0);
    qvM34 moved = qv_M34_Identity();
    moved.P = {4, 0, 0};
    qv_DynElement_SetAttribute(qv_DynLump_Ref(carrier), QV_DYN_ATTR_PHYSICS_MATRIX, &moved, 0, 0, nullptr);
    qv_DynObject_GlobalMatrix(part, out);
    EXPECT_EQ(out.P.x, 4);
    EXPECT_EQ(out.P.y, 1);
}

TEST_F(Membership, ADestroyedBodyLeavesNothingPointingAtIt)
{
    world.defaultFlags = 0x800;
    QV::Lump* parent = BodyLump({0, 0, 0});
    QV::Lump* child = BodyLump({0, -1, 0});
    QV::Lump* partner = BodyLump({3, 0, 0});
    ASSERT_EQ(qv_DynWorld_AddObject(&world, parent, nullptr, nullptr, 0), 0);
    ASSERT_EQ(qv_DynWorld_AddObject(&world, partner, nullptr, nullptr, 0), 0);
    ASSERT_EQ(qv_DynObject_JoinChild(parent, child), 0);
    // The partner holds on to the parent through its second joint.
    ASSERT_NE(qv_DynJoint_GetOrMake(parent, partner), nullptr);
    ASSERT_EQ(B(partner)->secondJoint->other, B(parent));
    B(partner)->secondJoint->kind = 3;

    qvPhysicsObject* childBody = B(child);
    qvPhysicsObject* partnerBody = B(partner);
    owned[0].reset(); // the parent's body, deleted while on its lump
    EXPECT_EQ(parent->dynObject, nullptr);
    EXPECT_EQ(childBody->jointParent, nullptr);
    EXPECT_EQ(childBody->parent, nullptr);
    EXPECT_EQ(partnerBody->secondJoint->other, nullptr);
    EXPECT_EQ(partnerBody->secondJoint->kind, 0);
    EXPECT_EQ(WorldLumps(), (std::vector<QV::Lump*>{child, partner}));
    for (qvPhysicsObject* o : PhysicsList()) EXPECT_NE(o->lump, parent);
    EXPECT_EQ(qv_Phys_CheckObject(*partnerBody), 0);

    // A lump destroyed with its body on it: the body is detached, its child stays in the world.
    ASSERT_EQ(qv_DynObject_JoinChild(partner, child), 0);
    qv_Lump_Destroy(partner);
    EXPECT_EQ(partnerBody->lump, nullptr);
    EXPECT_EQ(partnerBody->world, nullptr);
    EXPECT_EQ(childBody->jointParent, nullptr);
    EXPECT_EQ(WorldLumps(), (std::vector<QV::Lump*>{child}));
    EXPECT_EQ(PhysicsList(), (std::vector<qvPhysicsObject*>{childBody}));
}

TEST_F(Membership, LumpListsTakeOnlyPhysicalLumpsAndGiveTheirNodesBack)
{
    QV::Lump* body = BodyLump({0, 0, 0});
    QV::Lump* plain = qv_Lump_New();
    qv_Lump_AttachLast(plain, root);
    qvDynList list;
    for (int i = 0; i < 40; ++i) EXPECT_NE(qv_DynList_Add(&list, body), nullptr); // past one bunch
    EXPECT_EQ(qv_DynList_AddIfPhysical(plain, &list), 0);
    EXPECT_EQ(qv_DynList_AddIfPhysical(body, &list), 0);
    EXPECT_EQ(list.count, 41);
    EXPECT_EQ(qv_DynList_PoolLive(), 41);
    qv_DynList_Clear(&list);
    EXPECT_EQ(list.head, nullptr);
    EXPECT_EQ(qv_DynList_PoolLive(), 0);
}

struct ImpactCounter : qvIDynCollisionDelegate {
    int impacts = 0;
    float total = 0;
    void OnImpact(const qvDynImpact& i) override
    {
        ++impacts;
        total += i.total;
    }
    void OnBreak(qvPhysicsObject*, qvPhysicsObject*) override {}
};

// The dynamics' physics hooks in one frame loop: a body of a world, its face cache rooted at a
// floor lump, falls (gravity applied as the force step would), lands on the collected faces, and
// its contacts reach its collision delegate once per world step.
TEST_F(Membership, ABodyOfAWorldLandsOnItsCollectedFloorAndHearsTheImpacts)
{
    QV::Lump* floor = ModelLump(MakeMesh(FloorTriangles(8, 2, 0)), root, qv_M34_Identity(), "floor");
    QV::Lump* l = BodyLump({0.3f, 1.5f, 0.2f});
    qvPhysicsObject* body = B(l);
    body->inverseMass = 1;
    ImpactCounter counter;
    body->collisionDelegate = &counter;
    body->ownership |= QV_DYN_OWN_COLLISION_BORROWED;
    ASSERT_EQ(qv_DynWorld_AddObject(&world, l, nullptr, nullptr, 0x800 | 0x1000), 0);
    ASSERT_EQ(qv_DynCollision_SetCacheRootExplicitly(l, floor), 0);
    ASSERT_NE(body->faceCache, nullptr);
    body->start = l->matrix; // the world step's copy of the placement

    qvPhysHooks hooks;
    qv_DynObject_FillPhysHooks(hooks, nullptr);
    int steps = 0;
    for (int tick = 0; tick < 150; ++tick) {
        if (!body->resting) body->velocity.y -= 9.81f * QV_PHYS_STEP;
        qv_Phys_Frame(&world.physics, &hooks);
        qv_Dyn_ProcessImpacts(); // the world step's end
        ++steps;
    }
    EXPECT_GT(body->faceCache->count, 0);
    EXPECT_NEAR(l->matrix.P.y, 0.5f, 0.01f);
    EXPECT_GT(counter.impacts, 0);
    EXPECT_LE(counter.impacts, steps);
    EXPECT_GT(counter.total, 0);
    body->collisionDelegate = nullptr;
}

} // namespace

namespace {

TEST_F(Membership, PlacingABodyMovesItsJointedChildrenRigidly)
{
    world.defaultFlags = 0x1; // active children: their physics matrices are their placements
    QV::Lump* parent = BodyLump({0, 0, 0});
    QV::Lump* child = BodyLump({1, 0, 0});
    QV::Lump* grandchild = BodyLump({2, 0, 0});
    ASSERT_EQ(qv_DynWorld_AddObject(&world, parent, nullptr, nullptr, 0x1), 0);
    ASSERT_EQ(qv_DynObject_JoinChild(parent, child), 0);
    ASSERT_EQ(qv_DynObject_JoinChild(child, grandchild), 0);
    qvDynFaceCache* cache = qv_DynCollision_MakeFaceCache(child);
    ASSERT_NE(cache, nullptr);
    cache->valid = 1;
    B(parent)->pairCount = 3;
    B(parent)->resting = 1;
    qvM34 turned;
    qv_M34_SetRotYExact(90, turned); // x goes to -z
    turned.P = {10, 0, 0};
    qv_DynObject_PlaceAt(parent, turned);
    EXPECT_EQ(B(parent)->pairCount, 0);
    EXPECT_EQ(B(parent)->resting, 0);
    EXPECT_NEAR(B(parent)->physicsMatrix.P.x, 10, 1e-5);
    EXPECT_NEAR(B(child)->physicsMatrix.P.x, 10, 1e-5);
    EXPECT_NEAR(B(child)->physicsMatrix.P.z, -1, 1e-5);
    EXPECT_NEAR(grandchild->matrix.P.z, -2, 1e-5);
    EXPECT_EQ(cache->valid, 0);
    EXPECT_NEAR(B(parent)->box.min.x, 9.5f, 1e-5);
    // The link call-back unjoints.
    EXPECT_TRUE(qv_DynObject_UnjointCallBack(qv_DynLump_Ref(child), nullptr));
    EXPECT_EQ(B(child)->jointParent, nullptr);
    EXPECT_EQ(B(child)->world, &world);
}

} // namespace

namespace {

std::vector<qvPhysicsObject*> ZoneList()
{
    std::vector<qvPhysicsObject*> out;
    for (qvPhysicsObject* o = qv_DynObject_FirstInZoneList(); o; o = o->nextInZoneList) out.push_back(o);
    return out;
}

TEST_F(Membership, TheZoneListHoldsABodyOnceUntilItLeavesThePhysicsListOrGoes)
{
    QV::Lump* a = BodyLump({0, 0, 0});
    QV::Lump* b = BodyLump({2, 0, 0});
    QV::Lump* c = BodyLump({4, 0, 0});
    for (QV::Lump* l : {a, b, c}) ASSERT_EQ(qv_DynWorld_AddObject(&world, l, nullptr, nullptr, 0x800), 0);
    qv_DynObject_LinkZone(B(a));
    qv_DynObject_LinkZone(B(b));
    qv_DynObject_LinkZone(B(a)); // already listed: stays where it is
    // The physics layer stores a support plane: the body joins through the hook.
    qvPhysHooks hooks;
    qv_DynObject_FillPhysHooks(hooks, nullptr);
    ASSERT_NE(hooks.planeReplay, nullptr);
    hooks.planeReplay(hooks.user, B(c), qvPlane{{0, 1, 0}, 0}, 2);
    EXPECT_EQ(ZoneList(), (std::vector<qvPhysicsObject*>{B(c), B(b), B(a)}));

    qv_DynObject_UnlinkZone(B(b)); // from the middle
    qv_DynObject_UnlinkZone(B(b)); // not listed: nothing
    EXPECT_EQ(ZoneList(), (std::vector<qvPhysicsObject*>{B(c), B(a)}));
    ASSERT_EQ(qv_DynWorld_RemoveObject(a), 0); // leaving the physics list
    EXPECT_EQ(ZoneList(), (std::vector<qvPhysicsObject*>{B(c)}));
    owned[2].reset(); // c's body deleted while listed
    EXPECT_TRUE(ZoneList().empty());
}

TEST_F(Membership, AFlaggedSpringKeepsItsBodyFromResting)
{
    QV::Lump* floor = ModelLump(MakeMesh(FloorTriangles(8, 2, 0)), root, qv_M34_Identity(), "floor");
    QV::Lump* plain = BodyLump({-2, 0.6f, 0});
    QV::Lump* held = BodyLump({2, 0.6f, 0});
    for (QV::Lump* l : {plain, held}) {
        B(l)->inverseMass = 1;
        ASSERT_EQ(qv_DynWorld_AddObject(&world, l, nullptr, nullptr, 0x800 | 0x1000), 0);
        ASSERT_EQ(qv_DynCollision_SetCacheRootExplicitly(l, floor), 0);
        B(l)->start = l->matrix;
    }
    qvDynSpring* spring = qv_DynSpring_AddAngularDamper(held, 0);
    ASSERT_NE(spring, nullptr);
    qvPhysHooks hooks;
    qv_DynObject_FillPhysHooks(hooks, nullptr);
    EXPECT_FALSE(hooks.hasFlaggedSpring(hooks.user, B(held)));
    spring->flag = 1;
    EXPECT_TRUE(hooks.hasFlaggedSpring(hooks.user, B(held)));
    EXPECT_FALSE(hooks.hasFlaggedSpring(hooks.user, B(plain)));

    for (int tick = 0; tick < 400; ++tick) {
        for (QV::Lump* l : {plain, held})
            if (!B(l)->resting) B(l)->velocity.y -= 9.81f * QV_PHYS_STEP;
        qv_Phys_Frame(&world.physics, &hooks);
        qv_Dyn_ProcessImpacts();
    }
    EXPECT_NEAR(held->matrix.P.y, 0.5f, 0.01f);
    EXPECT_TRUE(B(plain)->resting);
    EXPECT_FALSE(B(held)->resting);
    qv_DynSpring_Shutdown();
}

TEST_F(Membership, ACacheMeetingASpecialSurfaceStoresItsPlaneAndListsTheBody)
{
    QV::Material water("water");
    water.drawFlags = 0x800000; // a special surface
    std::vector<Tri> tris = FloorTriangles(4, 1, 0.25f);
    for (Tri& t : tris) t.material = &water;
    QV::Lump* pond = ModelLump(MakeMesh(tris), root, qv_M34_Identity(), "pond");
    QV::Lump* dry = ModelLump(MakeMesh(FloorTriangles(4, 1, 0)), root, qv_M34_Identity(), "dry");
    QV::Lump* wet = BodyLump({0.3f, 0.6f, 0.2f});
    QV::Lump* plain = BodyLump({0.3f, 0.6f, 0.2f});
    for (QV::Lump* l : {wet, plain}) ASSERT_EQ(qv_DynWorld_AddObject(&world, l, nullptr, nullptr, 0x800 | 0x1000), 0);
    ASSERT_EQ(qv_DynCollision_SetCacheRootExplicitly(wet, pond), 0);
    ASSERT_EQ(qv_DynCollision_SetCacheRootExplicitly(plain, dry), 0);
    qvPhysHooks hooks;
    qv_DynObject_FillPhysHooks(hooks, nullptr);
    workspace->hooks = &hooks;
    for (QV::Lump* l : {wet, plain}) {
        B(l)->start = l->matrix;
        qv_Phys_PlaceWorldCache(*workspace, B(l));
    }
    workspace->hooks = nullptr;
    ASSERT_GT(B(wet)->faceCache->count, 0);
    ASSERT_GT(B(plain)->faceCache->count, 0);
    EXPECT_TRUE(B(wet)->hasSupportPlane);
    EXPECT_NEAR(B(wet)->supportPlane.n.y, 1, 1e-5);
    EXPECT_NEAR(B(wet)->supportPlane.d, 0.25f, 1e-5);
    EXPECT_FALSE(B(plain)->hasSupportPlane);
    EXPECT_EQ(ZoneList(), (std::vector<qvPhysicsObject*>{B(wet)}));
    qv_DynObject_UnlinkZone(B(wet));
}

} // namespace

// The pin call-back against the zone plane the body stores: below it nothing changes; at or
// above it the body is stopped, its links go and its world joint holds the point with its angular
// count kept; a body without a stored plane is never pinned.
TEST_F(Membership, APinnedBodyStopsAtOrAboveItsZonePlane)
{
    struct Case {
        const char* what;
        bool plane;
        float y;
        bool pinned;
    };
    const Case cases[] = {
        {"below", true, -0.5f, false},
        {"on", true, 1.0f, true},
        {"above", true, 3.0f, true},
        {"no plane", false, 3.0f, false},
    };
    qvDynLinkCallbacks none;
    qvDynLinkType* trigger = qv_DynLinkType_Create(0, &none);
    qvDynLinkType* behaviour = qv_DynLinkType_CreateBehaviour(0, &none);
    for (const Case& c : cases) {
        QV::Lump* l = BodyLump({0, c.y, 0});
        ASSERT_EQ(qv_DynWorld_AddObject(&world, l, nullptr, nullptr, 0x800), 0) << c.what;
        qvPhysicsObject* body = B(l);
        body->hasSupportPlane = c.plane ? 1 : 0;
        body->supportPlane = qvPlane{{0, 1, 0}, 1.0f};
        qvPhysicsJoint* joint = qv_DynJoint_GetOrMake(nullptr, l);
        ASSERT_NE(joint, nullptr);
        joint->kind = qv_DynJoint_Kind(0, 2);
        qvDynRef* ref = qv_DynLump_Ref(l);
        ASSERT_NE(qv_DynLink_Create(ref, trigger, behaviour, nullptr), nullptr);
        const int actions = qv_DynForce_PoolLive(0);
        EXPECT_EQ(qv_DynObject_PinBelowPlaneCallBack(ref, nullptr), c.pinned) << c.what;
        // Stopping queues both velocities set to zero for the next step.
        EXPECT_EQ(qv_DynForce_PoolLive(0), actions + (c.pinned ? 2 : 0)) << c.what;
        EXPECT_EQ(ref->element->links == nullptr, c.pinned) << c.what;
        EXPECT_EQ(qv_DynJoint_LinearCount(body->jointToWorld->kind), c.pinned ? 3 : 0) << c.what;
        EXPECT_EQ(qv_DynJoint_AngularCount(body->jointToWorld->kind), 2) << c.what;
        qv_DynLink_DestroyAllOf(ref);
        EXPECT_EQ(qv_DynWorld_RemoveObject(l), 0);
    }
    qv_DynLinkType_Destroy(trigger);
    qv_DynLinkType_Destroy(behaviour);
}
