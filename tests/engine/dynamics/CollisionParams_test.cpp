// Collision parameters: the flag parameters land on the physics core's own bits, the group masks
// (the ignored mask kept as a complement), the stop-sinking byte, parameter 8 doing nothing, the
// parent's cache shared through several levels of jointing or only remembered while unjointed, a
// second cache refused, numbers out of range refused; the face cache's settings (made on the
// first root), the collision box, and the world's defaults (reset, apply, copy, the face store).
#include "engine/dynamics/CollisionParams.h"

#include "DynTestLump.h"
#include "engine/dynamics/DynFace.h"
#include "engine/dynamics/Membership.h"
#include "engine/physics/PhysRows.h"
#include "engine/system/ErrorCodes.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

class CollisionParams : public DynFixture {
protected:
    void SetUp() override
    {
        DynFixture::SetUp();
        for (int i = 0; i < 3; ++i) ASSERT_EQ(qv_DynObject_Attach(L(i), &bodies[i]), 0);
    }
    void TearDown() override
    {
        for (int i = 0; i < 3; ++i) {
            qv_DynWorld_RemoveObject(L(i));
            qv_DynCollision_FreeCacheOf(&bodies[i]);
            qv_DynObject_Detach(L(i));
        }
        qv_DynCollision_FreeFaceStore();
        DynFixture::TearDown();
    }
    QV::Lump* L(int i) { return lumps[i].AsLump(); }
    uintptr_t Get(int number, int i = 0)
    {
        uintptr_t v = 0xdead;
        EXPECT_EQ(qv_DynCollision_Get(number, L(i), &v), 0) << number;
        return v;
    }
    qvPhysicsObject bodies[3];
    qvDynWorld world; // outlives the bodies' membership: TearDown takes them out
};

TEST_F(CollisionParams, FlagParametersSetTheCoresBitsAndReadBack)
{
    const struct {
        int number;
        uint32_t bit;
        uint32_t value; // what is set; bit 0 decides, except for 17 (any non-zero)
        bool on;
    } cases[] = {
        {0, QV_PHYS_NO_WORLD_CONTACT, 1, true},
        {0, QV_PHYS_NO_WORLD_CONTACT, 2, false},
        {9, QV_PHYS_INFINITE_INERTIA, 1, true},
        {10, QV_PHYS_INFINITE_MASS, 3, true},
        {16, QV_PHYS_NEVER_REST, 1, true},
        {17, QV_PHYS_NO_BODY_CONTACT, 2, true},
        {17, QV_PHYS_NO_BODY_CONTACT, 0, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.number);
        const uint32_t before = bodies[0].flags;
        ASSERT_EQ(qv_DynCollision_Set(c.number, L(0), c.value), 0);
        EXPECT_EQ((bodies[0].flags & c.bit) != 0, c.on);
        EXPECT_EQ(bodies[0].flags & ~c.bit, before & ~c.bit); // no other bit moves
        EXPECT_EQ(Get(c.number), c.on ? 1u : 0u);
        qv_DynCollision_Set(c.number, L(0), 0);
    }
    // The core's level bit and no-shared-cache mark are left alone by 0 and 12.
    bodies[0].flags |= uint32_t(QV_PHYS_NO_SHARED_CACHE) | 0x1;
    qv_DynCollision_Set(0, L(0), 0);
    qv_DynCollision_Set(12, L(0), 0);
    EXPECT_EQ(bodies[0].flags & (uint32_t(QV_PHYS_NO_SHARED_CACHE) | 0x1), uint32_t(QV_PHYS_NO_SHARED_CACHE) | 0x1);
}

TEST_F(CollisionParams, GroupsStopSinkingAndTheEmptyParameter)
{
    ASSERT_EQ(qv_DynCollision_Set(1, L(0), 0x5), 0);
    EXPECT_EQ(bodies[0].category, 0x5u);
    ASSERT_EQ(qv_DynCollision_Set(2, L(0), 0xf0), 0);
    EXPECT_EQ(bodies[0].excluded, ~0xf0u);
    EXPECT_EQ(Get(2), 0xf0u);
    ASSERT_EQ(qv_DynCollision_Set(11, L(0), 1), 0);
    EXPECT_EQ(Get(11), 1u);
    const qvPhysicsObject before = bodies[0];
    ASSERT_EQ(qv_DynCollision_Set(8, L(0), 77), 0);
    EXPECT_EQ(Get(8), 0u);
    EXPECT_EQ(bodies[0].flags, before.flags);
    EXPECT_FALSE(qv_DynCollision_IsExplicit(L(0), 1));
    ASSERT_EQ(qv_DynCollision_SetExplicitly(L(0), 1, 0x8), 0);
    EXPECT_TRUE(qv_DynCollision_IsExplicit(L(0), 1));
    EXPECT_EQ(bodies[0].category, 0x8u);
}

TEST_F(CollisionParams, AJointedChildSharesItsRootsCacheAndAnUnjointedOneOnlyAsks)
{
    qvDynFaceCache rootCache;
    bodies[0].faceCache = &rootCache;
    // 2 hangs from 1, which hangs from 0.
    bodies[1].parent = &bodies[0];
    bodies[2].parent = &bodies[1];
    ASSERT_EQ(qv_DynCollision_Set(12, L(2), 1), 0);
    EXPECT_EQ(bodies[2].faceCache, &rootCache);
    EXPECT_TRUE(bodies[2].flags & QV_PHYS_USES_PARENT_CACHE);
    EXPECT_EQ(Get(12, 2), 1u);
    ASSERT_EQ(qv_DynCollision_Set(12, L(2), 0), 0);
    EXPECT_EQ(bodies[2].faceCache, nullptr);
    EXPECT_EQ(Get(12, 2), 0u);

    // A child with a cache of its own keeps it.
    qvDynFaceCache own;
    bodies[1].faceCache = &own;
    EXPECT_EQ(qv_DynCollision_Set(12, L(1), 1), QV_ERR_INVALID_PARAM);
    EXPECT_EQ(bodies[1].faceCache, &own);

    // Unjointed, the request is remembered and the cache untouched.
    bodies[0].faceCache = nullptr;
    ASSERT_EQ(qv_DynCollision_Set(12, L(0), 1), 0);
    EXPECT_EQ(Get(12), 1u);
    EXPECT_TRUE(bodies[0].flags & QV_DYN_WANTS_PARENT_CACHE);
    EXPECT_FALSE(bodies[0].flags & QV_PHYS_USES_PARENT_CACHE);
    bodies[1].faceCache = nullptr;
    bodies[1].parent = bodies[2].parent = nullptr;
}

TEST_F(CollisionParams, NumbersOutsideTheTableAndLumpsWithoutBodiesAreRefused)
{
    uintptr_t v = 0;
    const uint32_t flags = bodies[0].flags;
    for (int number : {-1, 18, 1000}) {
        EXPECT_EQ(qv_DynCollision_Set(number, L(0), 1), QV_ERR_INVALID_PARAM) << number;
        EXPECT_EQ(qv_DynCollision_Get(number, L(0), &v), QV_ERR_INVALID_PARAM) << number;
        EXPECT_EQ(qv_DynCollision_SetExplicitly(L(0), number, 1), QV_ERR_INVALID_PARAM) << number;
    }
    EXPECT_EQ(bodies[0].flags, flags);
    EXPECT_EQ(bodies[0].explicitParameters, 0u);
    TestLump bare;
    EXPECT_EQ(qv_DynCollision_Set(1, bare.AsLump(), 1), QV_ERR_INVALID_PARAM);
}

TEST_F(CollisionParams, TheFaceCachesSettingsNeedACacheWhichTheFirstRootMakes)
{
    // No cache: the settings read 0 and setting them changes nothing.
    for (int number : {3, 4, 5, 6, 14, 15}) {
        EXPECT_EQ(qv_DynCollision_Set(number, L(0), 0x30), 0) << number;
        EXPECT_EQ(Get(number), 0u) << number;
    }
    EXPECT_EQ(bodies[0].faceCache, nullptr);
    EXPECT_EQ(qv_DynCollision_Set(7, L(0), 0), 0); // no root, no cache
    EXPECT_EQ(bodies[0].faceCache, nullptr);

    TestLump scenery;
    ASSERT_EQ(qv_DynCollision_Set(7, L(0), reinterpret_cast<uintptr_t>(scenery.AsLump())), 0);
    qvDynFaceCache* c = bodies[0].faceCache;
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(c->root, scenery.AsLump());
    const struct {
        int number;
        uint32_t qvDynFaceCache::*field;
    } fields[] = {{3, &qvDynFaceCache::materialMask},
                  {4, &qvDynFaceCache::materialValue},
                  {5, &qvDynFaceCache::lumpMask},
                  {6, &qvDynFaceCache::lumpValue}};
    for (const auto& f : fields) {
        ASSERT_EQ(qv_DynCollision_Set(f.number, L(0), 0x100u + f.number), 0);
        EXPECT_EQ(c->*f.field, 0x100u + f.number);
        EXPECT_EQ(Get(f.number), 0x100u + f.number);
    }
    // Reading the root makes the next update collect again.
    c->valid = 1;
    EXPECT_EQ(Get(7), reinterpret_cast<uintptr_t>(scenery.AsLump()));
    EXPECT_EQ(c->valid, 0);
    // Margins: copied from an address, or back to 0.1 either side.
    const float margins[6] = {-1, -2, -3, 4, 5, 6};
    ASSERT_EQ(qv_DynCollision_Set(14, L(0), reinterpret_cast<uintptr_t>(margins)), 0);
    EXPECT_EQ(Get(14), reinterpret_cast<uintptr_t>(c->margins));
    EXPECT_EQ(c->margins[1], -2);
    EXPECT_EQ(c->margins[5], 6);
    ASSERT_EQ(qv_DynCollision_Set(14, L(0), 0), 0);
    for (int i = 0; i < 6; ++i) EXPECT_EQ(c->margins[i], i < 3 ? -0.1f : 0.1f);
    // The store: the cache's list becomes a window onto it, and back to a list of its own.
    qvDynFaceList* store = qv_DynFaceList_New(100);
    ASSERT_EQ(qv_DynCollision_Set(15, L(0), reinterpret_cast<uintptr_t>(store)), 0);
    EXPECT_EQ(c->list->store, store);
    EXPECT_EQ(Get(15), reinterpret_cast<uintptr_t>(store));
    ASSERT_EQ(qv_DynCollision_Set(15, L(0), 0), 0);
    EXPECT_EQ(c->list->store, nullptr);
    EXPECT_EQ(Get(15), 0u);
    qv_DynFaceList_Free(store);
    // Asking again gives the same cache.
    EXPECT_EQ(qv_DynCollision_MakeFaceCache(L(0)), c);
}

TEST_F(CollisionParams, TheBoxComesFromTheShapeUnlessItIsTheBodysOwn)
{
    qvShape shape;
    shape.bounds = qvBox{{-1, -2, -3}, {1, 2, 3}};
    bodies[0].shape = &shape;
    const auto box = [&] { return reinterpret_cast<const qvBox*>(Get(13)); };
    ASSERT_EQ(box(), &bodies[0].collisionBox);
    EXPECT_FLOAT_EQ(box()->min.y, -2.015f);
    EXPECT_FLOAT_EQ(box()->max.z, 3.015f);
    // Set but not the body's own: the next read brings it back to the shape's.
    const float mine[6] = {0, 0, 0, 1, 1, 1};
    ASSERT_EQ(qv_DynCollision_Set(13, L(0), reinterpret_cast<uintptr_t>(mine)), 0);
    EXPECT_EQ(bodies[0].collisionBox.max.x, 1);
    EXPECT_FLOAT_EQ(box()->max.x, 1.015f);
    ASSERT_EQ(qv_DynCollision_SetBoxExplicitly(L(0), mine), 0);
    EXPECT_EQ(box()->max.x, 1);
    EXPECT_EQ(box()->min.x, 0);
    bodies[0].shape = nullptr;
    ASSERT_EQ(qv_DynCollision_Set(13, L(0), 0), 0); // no shape: all zeros
    EXPECT_EQ(bodies[0].collisionBox.max.x, 0);
}

// Resetting every parameter at once gives what resetting each number in turn gives, whichever
// parameters the body holds as its own.
TEST_F(CollisionParams, ResettingAllIsResettingEachInTurn)
{
    const float box[6] = {-2, -2, -2, 2, 2, 2};
    const float margins[6] = {-0.3f, -0.3f, -0.3f, 0.4f, 0.4f, 0.4f};
    const uintptr_t defaults[QV_DYN_COLLISION_PARAMETERS] = {
        1, 0x6, 0xf0, 0x11, 0x22, 0x33, 0x44, reinterpret_cast<uintptr_t>(L(2)), 0, 1, 1, 1, 0, reinterpret_cast<uintptr_t>(box),
        reinterpret_cast<uintptr_t>(margins), 0, 1, 1};
    for (int i = 0; i < QV_DYN_COLLISION_PARAMETERS; ++i) world.collisionDefaults[i] = defaults[i];
    for (int i = 0; i < 2; ++i) ASSERT_EQ(qv_DynWorld_AddObject(&world, L(i), nullptr, nullptr, 0), 0);
    for (const uint32_t own : {0x0u, 0x3ffffu, 0x2a5u, 0x15au, 0x2003u}) {
        for (int i = 0; i < 2; ++i) {
            bodies[i].explicitParameters = own;
            bodies[i].category = 0x99;
            bodies[i].excluded = 0x77;
            bodies[i].stopSinking = 0;
            bodies[i].flags &= ~(QV_PHYS_NO_WORLD_CONTACT | QV_PHYS_INFINITE_INERTIA | QV_PHYS_INFINITE_MASS |
                                 QV_PHYS_NEVER_REST | QV_PHYS_NO_BODY_CONTACT);
            bodies[i].collisionBox = qvBox{};
        }
        qv_DynCollision_ResetAllToDefaults(L(0));
        for (int n = 0; n < QV_DYN_COLLISION_PARAMETERS; ++n) qv_DynCollision_ResetToDefault(L(1), n);
        EXPECT_EQ(bodies[0].category, bodies[1].category) << own;
        EXPECT_EQ(bodies[0].excluded, bodies[1].excluded) << own;
        EXPECT_EQ(bodies[0].flags, bodies[1].flags) << own;
        EXPECT_EQ(bodies[0].stopSinking, bodies[1].stopSinking) << own;
        EXPECT_EQ(std::memcmp(&bodies[0].collisionBox, &bodies[1].collisionBox, sizeof(qvBox)), 0) << own;
        // A cache comes with the default root (parameter 7) unless the body holds its own.
        ASSERT_EQ(bodies[0].faceCache != nullptr, bodies[1].faceCache != nullptr) << own;
        if (!bodies[0].faceCache) continue;
        for (const int n : {3, 4, 5, 6, 7, 15}) EXPECT_EQ(Get(n, 0), Get(n, 1)) << own << " parameter " << n;
        EXPECT_EQ(std::memcmp(bodies[0].faceCache->margins, bodies[1].faceCache->margins, sizeof margins), 0) << own;
    }
}

TEST_F(CollisionParams, WorldDefaultsReachEveryParameterThatIsNotTheBodysOwn)
{
    EXPECT_EQ(world.collisionDefaults[2], 0xffffffffu);
    world.collisionDefaults[1] = 0x3;
    world.collisionDefaults[10] = 1;
    world.collisionDefaults[5] = 0x44;
    world.collisionDefaults[3] = 0x55;
    for (int i = 0; i < 3; ++i) ASSERT_EQ(qv_DynWorld_AddObject(&world, L(i), nullptr, nullptr, 0), 0);

    ASSERT_EQ(qv_DynCollision_SetExplicitly(L(0), 1, 0x8), 0);
    bodies[0].excluded = 0x1;
    qv_DynCollision_ResetAllToDefaults(L(0));
    EXPECT_EQ(bodies[0].category, 0x8u); // its own
    EXPECT_EQ(bodies[0].excluded, 0u);   // every group
    EXPECT_TRUE(bodies[0].flags & QV_PHYS_INFINITE_MASS);
    ASSERT_EQ(qv_DynCollision_ApplyDefault(L(0), 1), 0); // whatever the marks say
    EXPECT_EQ(bodies[0].category, 0x3u);

    // Copy: an own value stays own on the target; a default gives the target its default.
    ASSERT_EQ(qv_DynCollision_SetExplicitly(L(0), 11, 1), 0);
    ASSERT_EQ(qv_DynCollision_Copy(L(0), 11, L(1)), 0);
    EXPECT_EQ(bodies[1].stopSinking, 1);
    EXPECT_TRUE(qv_DynCollision_IsExplicit(L(1), 11));
    bodies[1].category = 0x99;
    ASSERT_EQ(qv_DynCollision_Copy(L(2), 1, L(1)), 0);
    EXPECT_EQ(bodies[1].category, 0x3u);
    EXPECT_FALSE(qv_DynCollision_IsExplicit(L(1), 1));

    // A cache made in the world takes the world's cache settings.
    qvDynFaceCache* c = qv_DynCollision_MakeFaceCache(L(2));
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(c->lumpMask, 0x44u);
    EXPECT_EQ(c->materialMask, 0x55u);
    EXPECT_EQ(c->list->store, nullptr);
    // The face store: made once, the default of 15 for the world's bodies and those below them.
    ASSERT_EQ(qv_DynObject_JoinChild(L(1), L(2)), 0);
    ASSERT_EQ(qv_DynCollision_GiveWorldFaceStore(&world), 0);
    qvDynFaceList* store = qv_DynCollision_FaceStore();
    ASSERT_NE(store, nullptr);
    EXPECT_EQ(store->capacity, 1000);
    EXPECT_EQ(world.faceStore, store);
    EXPECT_EQ(c->list->store, store);
    qvDynWorld other;
    ASSERT_EQ(qv_DynCollision_GiveWorldFaceStore(&other), 0);
    EXPECT_EQ(other.faceStore, store);
}

TEST_F(CollisionParams, AnUnjointedChildStopsSharingAndAJointedOneIsGrantedItsRequest)
{
    ASSERT_EQ(qv_DynWorld_AddObject(&world, L(0), nullptr, nullptr, 0), 0);
    qvDynFaceCache* rootCache = qv_DynCollision_MakeFaceCache(L(0));
    ASSERT_NE(rootCache, nullptr);
    // Asked for while unjointed, granted on joining, through two levels.
    ASSERT_EQ(qv_DynCollision_Set(12, L(1), 1), 0);
    ASSERT_EQ(qv_DynCollision_Set(12, L(2), 1), 0);
    ASSERT_EQ(qv_DynObject_JoinChild(L(1), L(2)), 0);
    EXPECT_EQ(bodies[2].faceCache, nullptr); // its root has no cache yet: still asking
    ASSERT_EQ(qv_DynObject_JoinChild(L(0), L(1)), 0);
    EXPECT_EQ(bodies[1].faceCache, rootCache);
    EXPECT_EQ(bodies[2].faceCache, rootCache);
    // Unjointed, the middle body and the one below it no longer point at the old root's cache.
    ASSERT_EQ(qv_DynObject_Unjoint(L(1)), 0);
    EXPECT_EQ(bodies[1].faceCache, nullptr);
    EXPECT_EQ(bodies[2].faceCache, nullptr);
    EXPECT_EQ(Get(12, 1), 1u);               // the request stays for its next joint
    qv_DynCollision_FreeCacheOf(&bodies[1]); // shared ones are not freed
    EXPECT_EQ(bodies[0].faceCache, rootCache);
}

} // namespace
