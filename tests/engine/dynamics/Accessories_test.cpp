// Accessory types: a lump tree and its description make pooled parts; instances are copies that
// join the pools, follow binds and unbinds, and animate; breakables put their pieces in place.
#include "engine/dynamics/Accessories.h"

#include "DynSceneFixtures.h"
#include "engine/data/TextScript.h"
#include "engine/dynamics/Breakables.h"
#include "engine/dynamics/CollisionOctree.h"
#include "engine/dynamics/DynObject.h"
#include "engine/dynamics/Pools.h"
#include "engine/dynamics/Startup.h"
#include "engine/physics/PhysicsObject.h"
#include "engine/scene/DoItAllParticleEmitter.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

int g_animated = 0;

class Lifter : public qvIDynAnimatedAccessoryDelegate {
public:
    void Configure(const char* parameters) override { height = std::string(parameters) == "high" ? 5.0f : 1.0f; }
    void PrepareInstance(qvDynAnimatedAccessoryInstance*) override {}
    void AnimateLump(qvDynAnimatedAccessoryInstance*, qvM34& matrix, uint32_t) override
    {
        matrix.P.y = height;
        ++g_animated;
    }
    void GetOctreeState(qvDynAnimatedAccessoryInstance*, qvM34&, qvV3&) override {}
    float height = 0;
};

const char* kDescription = "[DYNAMICS]\n<lump_name>\nlid\n<mass>\n2\n"
                           "<shape>\nlid\n1\nAlignedCuboid\n-0.5,-0.1,-0.5\n0.5,0.1,0.5\n"
                           "[DYNAMICS]\n<lump_name>\nbase\n<mass>\n50\n<part_of_world>\n"
                           "[APP_DATA]\n<AnimatedAccessoryDelegate>\nLifter\nhigh\n";

class DynAccessories : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_EQ(qv_Dyn_Startup(), 0);
        registry.Register<Lifter>("Lifter");
        templ = qv_Lump_New("chest");
        ModelLump(MakeMesh(FloorTriangles(1, 1, 0)), templ, qv_M34_Identity(), "base");
        qvM34 up = qv_M34_Identity();
        up.P = {0, 1, 0};
        ModelLump(MakeMesh(FloorTriangles(1, 1, 0)), templ, up, "lid");
    }
    void TearDown() override
    {
        delete type;
        EXPECT_EQ(qv_Dyn_Shutdown(), 0);
    }
    void LoadType(const char* description)
    {
        type = new qvDynAccessoryType;
        qvTextScript* s = qv_Script_OpenBuffer(description, std::strlen(description), "chest.txt");
        ASSERT_EQ(type->LoadFrom(templ, s), 0);
        qv_Script_Close(s);
    }
    qvInstanceLibrary library;
    qvClassRegistry registry;
    qvDynAccessoryType* type = nullptr;
    QV::Lump* templ = nullptr; // owned by the type once loaded
};

TEST_F(DynAccessories, ADescriptionMakesPooledPartsAndInstancesFollowTheirBinds)
{
    LoadType(kDescription);
    ASSERT_EQ(type->Pools().size(), 1u); // the base is part of the world: no pool
    const int pool = type->Pools()[0];
    QV::Lump* lid = qv_Lump_FindByName("lid", templ);
    EXPECT_EQ(qv_DynAccessory_TypeOfPool(pool), type);
    EXPECT_TRUE(qv_DynAccessory_IsPart(lid));
    EXPECT_EQ(lid->poolNumber, pool);
    EXPECT_EQ(qv_DynPool_Get(pool)->objectFlags, 0x1FE07u);
    ASSERT_NE(type->AnimatedDelegate(), nullptr);

    qvM34 at = qv_M34_Identity();
    at.P = {10, 0, 0};
    QV::Lump* a = type->CreateInstance(&at);
    ASSERT_NE(a, nullptr);
    QV::Lump* aLid = qv_Lump_FindByName("lid", a);
    ASSERT_NE(aLid, nullptr);
    EXPECT_EQ(aLid->poolNumber, pool);
    EXPECT_EQ(qv_DynPool_Get(pool)->lumpCount, 2); // the template and the copy
    EXPECT_EQ(a->matrix.P.x, 10.0f);
    EXPECT_EQ(qv_DynAccessory_AnimatedCount(), 1);

    const int before = qv_DynAccessory_BoundCount();
    ASSERT_EQ(qv_DynPool_Bind(aLid, nullptr), QV_POOL_BOUND);
    EXPECT_EQ(qv_DynAccessory_BoundCount(), before + 1);
    EXPECT_EQ(qv_DynLump_Physics(aLid)->mass, 2.0f);
    ASSERT_EQ(qv_DynPool_Release(aLid), QV_POOL_RELEASED);
    EXPECT_EQ(qv_DynAccessory_BoundCount(), before);

    // The world step animates the instance's lump.
    g_animated = 0;
    qv_Dyn_StepWorld(40, 40);
    EXPECT_EQ(g_animated, 1);
    EXPECT_EQ(a->matrix.P.y, 5.0f);
    // Destroying the instance takes it out of the list and its parts out of the pool.
    qv_Lump_Destroy(a);
    EXPECT_EQ(qv_DynAccessory_AnimatedCount(), 0);
    EXPECT_EQ(qv_DynPool_Get(pool)->lumpCount, 1);
    qv_Dyn_StepWorld(80, 40);
    EXPECT_EQ(g_animated, 1);
}

// An animated instance whose lump is a member of a collision octree is moved there with what its
// delegate gives at creation (the matrix, and the box's half extents); once the instance goes, the
// member no longer points into it and drops out of the queries.
TEST_F(DynAccessories, AnAnimatedInstanceMovesItsLumpInTheOctree)
{
    struct Placing : qvIDynAnimatedAccessoryDelegate {
        void Configure(const char*) override {}
        void PrepareInstance(qvDynAnimatedAccessoryInstance*) override {}
        void AnimateLump(qvDynAnimatedAccessoryInstance*, qvM34&, uint32_t) override {}
        void GetOctreeState(qvDynAnimatedAccessoryInstance*, qvM34& matrix, qvV3& vector) override
        {
            matrix = qv_M34_Identity();
            matrix.P = {x, 0, 0};
            vector = {0.5f, -0.5f, 0.5f}; // a sign does not turn the box inside out
        }
        float x = 6;
    } placing;
    QV::Lump* ground = ModelLump(MakeMesh(FloorTriangles(8, 2, 0)), nullptr, qv_M34_Identity(), "ground");
    qvCollisionOctree* octree = qv_CollisionOctree_Build(ground);
    ASSERT_NE(octree, nullptr);
    qv_CollisionOctree_Attach(ground, octree);
    QV::Lump* prop = ModelLump(MakeMesh(FloorTriangles(1, 0.5f, 0.25f)), ground, qv_M34_Identity(), "prop");
    ASSERT_NE(qv_CollisionOctree_AddMember(prop, nullptr, nullptr), nullptr);
    const auto found = [&](qvV3 at) {
        struct Hits {
            std::vector<QV::Lump*> lumps;
        } hits;
        const qvBox box{{at.x - 0.2f, at.y - 0.2f, at.z - 0.2f}, {at.x + 0.2f, at.y + 0.2f, at.z + 0.2f}};
        qv_CollisionOctree_QueryBox(
            octree, box, nullptr, nullptr, nullptr, nullptr,
            [](qvCollisionOctreeMember& m, void* user) {
                static_cast<Hits*>(user)->lumps.push_back(m.lump);
                return 0;
            },
            &hits, 0, 0);
        return hits.lumps.size() == 1 && hits.lumps[0] == prop;
    };
    EXPECT_TRUE(found({0, 0.25f, 0}));
    EXPECT_FALSE(found({6, 0, 0}));
    auto* instance = new qvDynAnimatedAccessoryInstance(prop, nullptr, &placing);
    EXPECT_FLOAT_EQ(instance->octreeBox.min.y, -0.5f);
    EXPECT_FLOAT_EQ(instance->octreeBox.max.y, 0.5f);
    EXPECT_FALSE(found({0, 0.25f, 0}));
    EXPECT_TRUE(found({6, 0, 0}));
    EXPECT_TRUE(found({6.6f, 0, 0.6f})) << "the half extents reach";
    EXPECT_FALSE(found({6.8f, 0, 0}));
    placing.x = -6; // the delegate's answer changes: a refresh moves the lump
    instance->RefreshAnimation();
    EXPECT_FALSE(found({6, 0, 0}));
    EXPECT_TRUE(found({-6, 0, 0}));
    delete instance;
    EXPECT_FALSE(found({6, 0, 0}));
    EXPECT_FALSE(found({-6, 0, 0}));
    EXPECT_FALSE(found({0, 0.25f, 0}));
    qv_Lump_Destroy(ground);
}

TEST_F(DynAccessories, AnOctreeAccessoryIsInstancedOnceAndAMissingFolderFails)
{
    LoadType("");
    qvCollisionOctree* octree = qv_CollisionOctree_Build(templ);
    ASSERT_NE(octree, nullptr);
    qv_CollisionOctree_Attach(templ, octree);
    QV::Lump* first = type->CreateInstance(nullptr);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(templ->parent, first);
    EXPECT_EQ(type->CreateInstance(nullptr), nullptr); // refused, not fatal
    qv_Lump_Detach(templ);
    qv_Lump_Destroy(first);
    qvDynAccessoryType missing;
    EXPECT_EQ(missing.LoadFromFolder(nullptr, "no_such_folder"), 14);
}

// A pooled part in a scene's octree leaves it while bound and comes back when unbound, unless it
// broke; the pooled parts of a placed octree accessory join the octree at their matrices.
TEST_F(DynAccessories, PooledPartsLeaveTheirOctreeWhileBound)
{
    LoadType(kDescription);
    QV::Lump* room = qv_Lump_New("room");
    ModelLump(MakeMesh(FloorTriangles(4, 4, 0)), room, qv_M34_Identity(), "floor");
    qvCollisionOctree* roomTree = qv_CollisionOctree_Build(room);
    ASSERT_NE(roomTree, nullptr);
    qv_CollisionOctree_Attach(room, roomTree);
    QV::Lump* copy = type->CreateInstance(nullptr);
    ASSERT_NE(copy, nullptr);
    qv_Lump_AttachLast(copy, room);
    QV::Lump* lid = qv_Lump_FindByName("lid", copy);
    qvCollisionOctreeMember* member = qv_CollisionOctree_AddMember(lid, nullptr, &lid->matrix);
    ASSERT_NE(member, nullptr);
    qv_CollisionOctree_InsertMember(member);
    const auto inOctree = [](const qvCollisionOctreeMember* m) { return m->leaves != nullptr || m->outsidePrev != nullptr; };
    ASSERT_TRUE(inOctree(member));
    ASSERT_EQ(qv_DynPool_Bind(lid, nullptr), QV_POOL_BOUND);
    EXPECT_FALSE(inOctree(member));
    ASSERT_EQ(qv_DynPool_Release(lid), QV_POOL_RELEASED);
    EXPECT_TRUE(inOctree(member));
    ASSERT_EQ(qv_DynPool_Bind(lid, nullptr), QV_POOL_BOUND);
    lid->dynFlags |= 0x200; // broken while bound
    ASSERT_EQ(qv_DynPool_Release(lid), QV_POOL_RELEASED);
    EXPECT_FALSE(inOctree(member));
    qv_Lump_Destroy(room);

    qvCollisionOctree* octree = qv_CollisionOctree_Build(templ);
    ASSERT_NE(octree, nullptr);
    qv_CollisionOctree_Attach(templ, octree);
    qvM34 at = qv_M34_Identity();
    at.P = {10, 0, 0};
    QV::Lump* instance = type->CreateInstance(&at);
    ASSERT_NE(instance, nullptr);
    QV::Lump* part = qv_Lump_FindByName("lid", templ);
    qvCollisionOctreeMember* registered = qv_CollisionOctree_MemberOf(part);
    ASSERT_NE(registered, nullptr);
    EXPECT_EQ(registered->matrix, &part->matrix);
    EXPECT_TRUE(inOctree(registered));
    EXPECT_EQ(qv_CollisionOctree_MemberOf(qv_Lump_FindByName("base", templ)), nullptr); // not pooled
    qv_Lump_Detach(templ);
    qv_Lump_Destroy(instance);
}

TEST_F(DynAccessories, AReplacingBreakablePutsItsPiecesInPlaceAndVanishes)
{
    // A spark emitter below the lid: the copy's emitter follows the copy's lid.
    QV::Lump* sparks = qv_Lump_New("sparks");
    qv_Lump_SetObject(sparks, qv_DoItAllParticleEmitter_Create(4));
    qv_Lump_AttachLast(sparks, qv_Lump_FindByName("lid", templ));
    LoadType(kDescription);
    qvDynBreakableReplace breakable;
    breakable.Configure("break_impulse 5\nexplode_force 8");
    breakable.SetPieces(type);
    type = nullptr; // the breakable owns it
    QV::Lump* box = qv_Lump_New("box");
    auto* body = new qvDynSimpleObjectBackwardsCompatible;
    ASSERT_EQ(qv_DynObject_Attach(box, body), 0);
    body->physicsMatrix = qv_M34_Identity();
    body->physicsMatrix.P = {3, 4, 5};
    body->velocity = {1, 0, 0};
    QV::Lump* pieces = breakable.Replace(box);
    ASSERT_NE(pieces, nullptr);
    EXPECT_EQ(pieces->matrix.P.x, 3.0f);
    qvPhysicsObject* lid = qv_DynLump_Physics(qv_Lump_FindByName("lid", pieces));
    ASSERT_NE(lid, nullptr);          // bound at once
    EXPECT_GT(lid->velocity.x, 0.5f); // the broken body's velocity and the blast
    auto* emitter = dynamic_cast<QV::DoItAllParticleEmitter*>(qv_Lump_FindByName("sparks", pieces)->object);
    ASSERT_NE(emitter, nullptr);
    EXPECT_EQ(emitter->inheritedVelocity, &lid->velocity);
    breakable.Break(box);
    EXPECT_NE(box->dynFlags & 0x200, 0);
    qv_Lump_Destroy(pieces);
    qv_Lump_Destroy(box);
}

} // namespace
