#include "engine/dynamics/DynFaceCache.h"

#include "engine/dynamics/CollisionOctree.h"
#include "engine/physics/PhysMaterial.h"
#include "engine/render/Material.h"
#include "tests/engine/dynamics/DynSceneFixtures.h"
#include "tests/engine/dynamics/DynTestLump.h"
#include "tests/engine/physics/PhysScene.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <set>
#include <vector>

namespace {

struct CacheOwner {
    qvDynFaceCache* c;
    explicit CacheOwner(qvDynFaceCache* cache) : c(cache) {}
    ~CacheOwner() { qv_DynFaceCache_Free(c); }
};

std::vector<FaceId> CacheFaces(const qvDynFaceCache& cache)
{
    std::vector<FaceId> out;
    for (int i = 0; i < cache.count; ++i) out.push_back({cache.faces[i].sourceLump, cache.faces[i].faceIndex});
    std::sort(out.begin(), out.end());
    return out;
}

const qvBox kBodyBox{{-0.5f, -0.5f, -0.5f}, {0.5f, 0.5f, 0.5f}};

} // namespace

// A face taken from a render mesh: the flags it keeps and gains, its plane, and the materials
// that filter it.
TEST(DynFaceCache, FacesFromARenderMesh)
{
    QV::Material plain("plain"), twoSided("two"), special("special"), ghost("ghost"), grouped("grouped");
    twoSided.drawFlags = 0x40;
    special.drawFlags = 0x800000;
    ghost.drawFlags = 0x4000;
    grouped.surfaceFlags = 0x6;
    struct Case {
        const char* what;
        QV::Material* material;
        uint16_t faceFlags;
        uint32_t mask, value;
        bool collected;
        uint32_t flags;
        bool special;
    };
    const Case cases[] = {
        {"kept bits of the source face", &plain, 0xFFFE, 0, 0, true, 0x10e0, false},
        {"the edge bits alone", &plain, 0x00a4, 0, 0, true, 0x00a0, false},
        {"a double-sided material", &twoSided, 0x0002, 0, 0, true, 0x8000, false},
        {"a special material", &special, 0, 0, 0, true, 0x1000, true},
        {"a material that never collides", &ghost, 0, 0, 0, false, 0, false},
        {"a material in the groups asked for", &grouped, 0, 0x2, 0x2, true, 0, false},
        {"a material outside them", &grouped, 0, 0x1, 0x1, false, 0, false},
        {"no material: the lump's default", nullptr, 0x20, 0, 0, true, 0x8020, false},
    };
    for (const Case& c : cases) {
        const qvV3 P{1, 0, 0}, Q{0, 2, 0}, R{0, 0, 3};
        QV::Lump* lump = ModelLump(MakeMesh({Tri{P, Q, R, c.material, c.faceFlags}}), nullptr, qv_M34_Identity());
        qv_Lump_SetColour(lump, &twoSided); // the lump's material slot: its default material
        twoSided.AddRef();
        qvDynFaceList* list = qv_DynFaceList_New(4);
        const qvM34 m = Placement(90, {0, 10, 0});
        ASSERT_EQ(qv_DynFaceList_AddModelFace(*list, 0, lump, &m, c.mask, c.value, qv_DynFace_LumpMaterial(lump)), 0);
        ASSERT_EQ(list->count, c.collected ? 1 : 0) << c.what;
        if (c.collected) {
            const qvDynFace& f = list->Direct()[0];
            EXPECT_EQ(f.flags, c.flags) << c.what;
            EXPECT_EQ(list->specialEnd, c.special ? 1 : 0) << c.what;
            EXPECT_EQ(f.sourceLump, lump);
            // The plane through the carried corners: unit normal, offset on every corner.
            EXPECT_NEAR(qv_V3_Length(f.n), 1, 1e-6f) << c.what;
            for (const qvV3& p : f.p) EXPECT_NEAR(qv_V3_Dot(f.n, p), f.offset, 1e-5f) << c.what;
            qvV3 carried;
            qv_M34_TransformPoint(m, Q, carried);
            EXPECT_NEAR(f.p[1].x, carried.x, 1e-6f);
            EXPECT_NEAR(f.p[1].y, carried.y, 1e-6f);
        }
        // A mirrored lump turns the plane round.
        lump->flags |= LUMP_MIRRORED;
        list->count = 0;
        qv_DynFaceList_AddModelFace(*list, 0, lump, &m, c.mask, c.value, qv_DynFace_LumpMaterial(lump));
        if (c.collected) {
            const qvDynFace& f = list->Direct()[0];
            EXPECT_NEAR(qv_V3_Dot(f.n, f.p[0]), f.offset, 1e-5f);
            qvV3 e1, e2, n;
            qv_V3_Sub(f.p[1], f.p[0], e1);
            qv_V3_Sub(f.p[2], f.p[0], e2);
            qv_V3_Cross(e1, e2, n);
            EXPECT_LT(qv_V3_Dot(n, f.n), 0) << c.what;
        }
        qv_DynFaceList_Free(list);
        qv_Lump_Destroy(lump);
    }
    // A full list that cannot grow refuses the face with 192 and keeps the others.
    QV::Lump* two = ModelLump(MakeMesh(FloorTriangles(1, 1, 0)), nullptr, qv_M34_Identity());
    qvDynFaceList* one = qv_DynFaceList_New(1);
    EXPECT_EQ(qv_DynFaceList_AddModelFace(*one, 0, two, nullptr, 0, 0, nullptr), 0);
    EXPECT_EQ(qv_DynFaceList_AddModelFace(*one, 1, two, nullptr, 0, 0, nullptr), QV_ERR_FACE_LIST_FULL);
    EXPECT_EQ(one->count, 1);
    qv_DynFaceList_Free(one);
    qv_Lump_Destroy(two);
}

// The cache of a body over the octree of the scene holds exactly the octree's faces that overlap
// the body's box plus the margins, at whatever placement.
TEST(DynFaceCache, HoldsTheOctreeFacesOfItsRegion)
{
    SoupScene scene;
    qvCollisionOctree* octree = qv_CollisionOctree_Build(scene.root);
    ASSERT_NE(octree, nullptr);
    qv_CollisionOctree_Attach(scene.root, octree);
    CacheOwner cache(qv_DynFaceCache_New(scene.root, 64, 64));
    ASSERT_NE(cache.c, nullptr);
    std::mt19937 rng(4);
    std::uniform_real_distribution<float> at(-18, 18), angle(-180, 180);
    for (int n = 0; n < 100; ++n) {
        qvM34 m;
        qv_M34_FromEuler(angle(rng), angle(rng), angle(rng), m);
        m.P = {at(rng), at(rng), at(rng)};
        cache.c->valid = 0;
        bool rebuilt = false;
        ASSERT_EQ(qv_DynFaceCache_Update(*cache.c, nullptr, kBodyBox, m, nullptr, 0, rebuilt), 0);
        EXPECT_TRUE(rebuilt);
        const qvBox region{{-0.6f, -0.6f, -0.6f}, {0.6f, 0.6f, 0.6f}};
        for (int k = 0; k < 3; ++k) {
            EXPECT_FLOAT_EQ((&cache.c->cachedBox.min.x)[k], -0.6f);
            EXPECT_FLOAT_EQ((&cache.c->cachedBox.max.x)[k], 0.6f);
        }
        qvM34 toBox;
        qv_M34_Invert(m, toBox);
        qvBox inOctree;
        qv_BBox_Transform(region, m, inOctree);
        std::vector<FaceId> want;
        for (qvCollisionOctreeEntry& e : octree->entries)
            for (int f = 0; f < e.faceCount; ++f)
                if (qv_CollisionOctree_FaceOverlapsBox(e, f, region, &toBox, inOctree)) want.push_back({e.lump, f});
        std::sort(want.begin(), want.end());
        ASSERT_EQ(CacheFaces(*cache.c), want) << "placement " << n;
    }
}

TEST(DynFaceCache, KeepsItsFacesWhileTheBodyStaysInside)
{
    QV::Lump* root = qv_Lump_New("floor");
    ModelLump(MakeMesh(FloorTriangles(20, 1, 0)), root, qv_M34_Identity());
    CacheOwner cache(qv_DynFaceCache_New(root, 16, 64));
    qvM34 m = qv_M34_Identity();
    m.P = {0.3f, 0.45f, 0.2f};
    bool rebuilt = false;
    ASSERT_EQ(qv_DynFaceCache_Update(*cache.c, nullptr, kBodyBox, m, nullptr, 0, rebuilt), 0);
    EXPECT_TRUE(rebuilt);
    EXPECT_EQ(cache.c->valid, 1);
    const int faces = cache.c->count;
    EXPECT_EQ(faces, 8) << "the cells under a 1.2 m square region";
    struct Step {
        const char* what;
        qvV3 position;
        bool rebuilt;
    };
    const Step steps[] = {
        {"at rest", {0.3f, 0.45f, 0.2f}, false},
        {"moved within the margins", {0.35f, 0.42f, 0.15f}, false},
        {"its box on the region's boundary", {0.4f, 0.45f, 0.2f}, true},
        {"at rest again", {0.4f, 0.45f, 0.2f}, false},
        {"moved out", {3.0f, 0.45f, 0.2f}, true},
    };
    for (const Step& s : steps) {
        m.P = s.position;
        ASSERT_EQ(qv_DynFaceCache_Update(*cache.c, nullptr, kBodyBox, m, nullptr, 0, rebuilt), 0);
        EXPECT_EQ(rebuilt, s.rebuilt) << s.what;
        EXPECT_GT(cache.c->count, 0) << s.what;
    }
    // Cleared valid byte: collected again where it stands.
    cache.c->valid = 0;
    EXPECT_TRUE(qv_DynFaceCache_NeedsRefill(*cache.c, kBodyBox, m));
    qv_DynFaceCache_Update(*cache.c, nullptr, kBodyBox, m, nullptr, 0, rebuilt);
    EXPECT_TRUE(rebuilt);
    // A body moving towards -x has its region stretched that way by the step's motion.
    const qvV3 motion{-2, 0, 0};
    cache.c->valid = 0;
    qv_DynFaceCache_Update(*cache.c, nullptr, kBodyBox, m, &motion, 0, rebuilt);
    EXPECT_FLOAT_EQ(cache.c->cachedBox.min.x, -2.6f);
    EXPECT_FLOAT_EQ(cache.c->cachedBox.max.x, 0.6f);
    // The previous placement's box joins the region.
    qvM34 before = m;
    before.P.z += 1;
    cache.c->valid = 0;
    qv_DynFaceCache_Update(*cache.c, &before, kBodyBox, m, nullptr, 0, rebuilt);
    EXPECT_FLOAT_EQ(cache.c->cachedBox.max.z, 1.6f);
    EXPECT_FLOAT_EQ(cache.c->cachedBox.min.z, -0.6f);
    qv_Lump_Destroy(root);
}

TEST(DynFaceCache, AWindowOntoAStoreCollectsAgainOnceOverwritten)
{
    QV::Lump* root = qv_Lump_New("floor");
    ModelLump(MakeMesh(FloorTriangles(20, 1, 0)), root, qv_M34_Identity());
    qvDynFaceList* store = qv_DynFaceList_New(40);
    CacheOwner a(qv_DynFaceCache_New(root, 0, 0, store)), b(qv_DynFaceCache_New(root, 0, 0, store));
    qvM34 m = qv_M34_Identity();
    m.P = {0.3f, 0.45f, 0.2f};
    bool rebuilt = false;
    qv_DynFaceCache_Update(*a.c, nullptr, kBodyBox, m, nullptr, 0, rebuilt);
    EXPECT_EQ(a.c->count, 8);
    EXPECT_EQ(a.c->faces, store->Direct());
    for (int i = 0; i < 6; ++i) { // b fills the ring until it wraps over a's window
        b.c->valid = 0;
        qv_DynFaceCache_Update(*b.c, nullptr, kBodyBox, m, nullptr, 0, rebuilt);
    }
    EXPECT_TRUE(qv_DynFaceCache_NeedsRefill(*a.c, kBodyBox, m)) << "a's faces were overwritten";
    qv_DynFaceCache_Update(*a.c, nullptr, kBodyBox, m, nullptr, 0, rebuilt);
    EXPECT_TRUE(rebuilt);
    EXPECT_EQ(a.c->count, 8);
    // Without a root lump: an empty list and no special end.
    CacheOwner none(qv_DynFaceCache_New(nullptr, 4, 0));
    none.c->specialEnd = 3;
    qv_DynFaceCache_Update(*none.c, nullptr, kBodyBox, m, nullptr, 0, rebuilt);
    EXPECT_EQ(none.c->count, 0);
    EXPECT_EQ(none.c->specialEnd, 0);
    qv_DynFaceList_Free(store);
    qv_Lump_Destroy(root);
}

namespace {

struct Collector {
    qvDynFaceCache* cache;
};

// The physics step's call: the body's cache brought up to date where the body is.
int UpdateCache(void* user, qvPhysicsObject* body, qvPlane*)
{
    auto& c = *static_cast<Collector*>(user);
    bool rebuilt = false;
    const qvV3 motion{body->velocity.x * 0.12f, body->velocity.y * 0.12f, body->velocity.z * 0.12f};
    return qv_DynFaceCache_Update(*c.cache, nullptr, kBodyBox, body->start, &motion, 0, rebuilt);
}

} // namespace

// A box dropped on a floor loaded as a lump tree with its octree, its faces collected by the
// cache each step, rests at the height it rests at on the hand-built floor.
TEST(DynFaceCache, ADroppedBoxLandsOnTheCollectedFloor)
{
    QV::Lump* root = qv_Lump_New("scene");
    ModelLump(MakeMesh(FloorTriangles(8, 5, 0)), root, qv_M34_Identity());
    qvCollisionOctree* octree = qv_CollisionOctree_Build(root);
    ASSERT_NE(octree, nullptr);
    qv_CollisionOctree_Attach(root, octree);
    float heights[2] = {};
    for (int run = 0; run < 2; ++run) {
        physscene::Scene s;
        if (run == 0) s.Floor(0);
        physscene::Body& box = s.Box({0.5f, 0.5f, 0.5f}, 10, {1.2f, 1.5f, 1.7f});
        CacheOwner cache(qv_DynFaceCache_New(root, 32, 32));
        Collector collector{cache.c};
        if (run == 1) {
            box.o.faceCache = cache.c;
            s.hooks.user = &collector;
            s.hooks.updateFaceCache = UpdateCache;
        }
        s.Run(200);
        EXPECT_TRUE((box.o.contactFlags & QV_CONTACT_FLAG_WORLD) || box.o.resting) << run;
        heights[run] = physscene::Height(box);
        if (run == 1) {
            EXPECT_GT(cache.c->count, 0);
        }
    }
    EXPECT_NEAR(heights[0], 0.5f, 0.002f);
    EXPECT_NEAR(heights[1], heights[0], 0.001f);
    qv_Lump_Destroy(root);
}

// The caches of bodies reached through their lumps, and the region test the pool sweep asks.
TEST(DynFaceCache, BodiesAndTheirCaches)
{
    qv_DynObject_SetLumpLayout(TestLumpLayout());
    QV::Lump* root = qv_Lump_New("floor");
    ModelLump(MakeMesh(FloorTriangles(20, 1, 0)), root, qv_M34_Identity());
    CacheOwner cache(qv_DynFaceCache_New(root, 16, 64));
    qvPhysicsObject parent, child;
    TestLump lump, bare;
    lump.physics = &parent;
    parent.firstChild = &child;
    child.faceCache = cache.c;
    EXPECT_EQ(qv_DynObject_GetFaceCache(lump.AsLump()), nullptr);
    EXPECT_EQ(qv_DynObject_InvalidateFaceCache(lump.AsLump()), QV_ERR_NO_FACE_CACHE);
    EXPECT_EQ(qv_DynObject_InvalidateFaceCache(bare.AsLump()), QV_ERR_NO_FACE_CACHE);
    qvM34 m = qv_M34_Identity();
    m.P = {2, 0.45f, 2};
    bool rebuilt = false;
    qv_DynFaceCache_Update(*cache.c, nullptr, kBodyBox, m, nullptr, 0, rebuilt);
    const qvBox near{{2.5f, 0, 2.5f}, {3, 1, 3}}, far{{8, 0, 8}, {9, 1, 9}};
    EXPECT_TRUE(qv_DynObject_CacheCoversBox(&parent, near)) << "through the jointed child";
    EXPECT_FALSE(qv_DynObject_CacheCoversBox(&parent, far));
    parent.faceCache = cache.c;
    EXPECT_EQ(qv_DynObject_GetFaceCache(lump.AsLump()), cache.c);
    EXPECT_EQ(qv_DynObject_InvalidateFaceCache(lump.AsLump()), 0);
    EXPECT_EQ(cache.c->valid, 0);
    EXPECT_FALSE(qv_DynObject_CacheCoversBox(&parent, near)) << "not valid";
    QV::Lump* taken = nullptr;
    qv_DynFaceCache_Update(*cache.c, nullptr, kBodyBox, m, nullptr, 0, rebuilt);
    EXPECT_EQ(qv_DynFaceCache_TakeRootLump(cache.c, &taken), 0);
    EXPECT_EQ(taken, root);
    EXPECT_EQ(cache.c->valid, 0);
    qv_Lump_Destroy(root);
}

// A face its material marks special moves the special end; during replay playback the cache
// keeps the end it had.
TEST(DynFaceCache, SpecialEndAndReplayPlayback)
{
    QV::Material special("special");
    special.drawFlags = 0x800000;
    std::vector<Tri> tris = FloorTriangles(4, 1, 0);
    tris[1].material = &special;
    QV::Lump* root = qv_Lump_New("floor");
    ModelLump(MakeMesh(tris), root, qv_M34_Identity());
    CacheOwner cache(qv_DynFaceCache_New(root, 64, 64));
    qvM34 m = qv_M34_Identity();
    m.P = {0, 0.45f, 0};
    const qvBox wide{{-3, -0.5f, -3}, {3, 0.5f, 3}};
    bool rebuilt = false;
    qv_DynFaceCache_Update(*cache.c, nullptr, wide, m, nullptr, 0, rebuilt);
    ASSERT_EQ(cache.c->count, 32);
    int last = 0;
    for (int i = 0; i < cache.c->count; ++i)
        if (cache.c->faces[i].flags & 0x1000) last = i + 1;
    EXPECT_GT(last, 0);
    EXPECT_EQ(cache.c->specialEnd, last);
    cache.c->specialEnd = 99;
    qv_DynFaceCache_SetReplayPlayback(true);
    cache.c->valid = 0;
    qv_DynFaceCache_Update(*cache.c, nullptr, wide, m, nullptr, 0, rebuilt);
    qv_DynFaceCache_SetReplayPlayback(false);
    EXPECT_EQ(cache.c->specialEnd, 99);
    qv_Lump_Destroy(root);
}

// A model without a render mesh gives its faces by their corners: the edge bits of the face's
// flags, the material's sidedness, the plane turned round on a mirrored lump, and the filters.
TEST(DynFaceCache, FacesByTheirCorners)
{
    QV::Material twoSided("two"), ghost("ghost");
    twoSided.drawFlags = 0x40;
    ghost.drawFlags = 0x4000;
    QV::Model* model = qv_Model_Create(6, 2);
    const qvV3 p[6] = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0, 0, 1}, {1, 0, 1}, {0, 1, 1}};
    for (int i = 0; i < 6; ++i) model->geometry->vertices[i].position = p[i];
    for (int f = 0; f < 2; ++f)
        for (int k = 0; k < 3; ++k) model->geometry->faces[f].corner[k] = f * 3 + k;
    model->geometry->faces[0].material = &twoSided;
    model->geometry->faces[0].faceFlags = 0x10ff;
    model->geometry->faces[1].material = &ghost;
    qv_Model_SetBoundsFromGeometry(model);
    QV::Lump* lump = ModelLump(model, nullptr, qv_M34_Identity());
    lump->flags |= LUMP_MIRRORED;
    qvDynFaceList* list = qv_DynFaceList_New(4);
    qvDynFaceQuery query;
    qv_DynFace_SetQueryBox(query, nullptr, nullptr);
    ASSERT_EQ(qv_DynFace_CollectFromModel(lump, query, nullptr, nullptr, 0, 0, *list, nullptr), 0);
    ASSERT_EQ(list->count, 1) << "the ghost material's face stays out";
    const qvDynFace& f = list->Direct()[0];
    EXPECT_EQ(f.flags, 0x80e0u);
    EXPECT_NEAR(f.n.z, -1, 1e-6f) << "mirrored";
    EXPECT_NEAR(f.offset, 0, 1e-6f);
    qv_DynFaceList_Free(list);
    qv_Lump_Destroy(lump);
}

// A model carrying its own octree gives the faces that a walk over its render mesh gives, for
// boxes at random placements, at a lump placed below a parent and at one at the origin; the
// octree goes with the model (ASan), and a second one replaces the first.
TEST(DynFaceCache, AModelsOwnOctreeGivesTheFacesOfItsMesh)
{
    QV::Lump* root = qv_Lump_New("root");
    QV::Lump* placed = ModelLump(MakeMesh(RandomTriangles(600, 10, 2, 11)), root, Placement(40, {3, -1, 2}), "placed");
    QV::Lump* plain = ModelLump(MakeMesh(RandomTriangles(300, 10, 2, 12)), root, qv_M34_Identity(), "plain");
    const auto collect = [&](const qvBox& box, const qvM34& m) {
        qvDynFaceList* list = qv_DynFaceList_New(64, 64);
        qvDynFaceQuery query;
        qv_DynFace_SetQueryBox(query, &box, &m);
        EXPECT_EQ(qv_DynFace_CollectFromLumpTree(root, query, list, nullptr, 0, 0, 0, 0, 0), 0);
        std::vector<FaceId> out;
        for (int i = 0; i < list->count; ++i) out.push_back({list->Direct()[i].sourceLump, list->Direct()[i].faceIndex});
        std::sort(out.begin(), out.end());
        qv_DynFaceList_Free(list);
        return out;
    };
    std::mt19937 rng(5);
    std::uniform_real_distribution<float> at(-12, 12), angle(-180, 180), half(0.3f, 4);
    struct Probe {
        qvBox box;
        qvM34 m;
        std::vector<FaceId> want;
    };
    std::vector<Probe> probes;
    size_t found = 0;
    for (int n = 0; n < 200; ++n) {
        Probe p;
        const float h = half(rng);
        p.box = qvBox{{-h, -h, -h}, {h, h, h}};
        qv_M34_FromEuler(angle(rng), angle(rng), angle(rng), p.m);
        p.m.P = {at(rng), at(rng), at(rng)};
        p.want = collect(p.box, p.m);
        found += p.want.size();
        probes.push_back(std::move(p));
    }
    ASSERT_GT(found, 200u) << "the boxes meet faces";
    for (QV::Lump* l : {placed, plain}) {
        QV::Model* model = l->object->GetModel();
        qvCollisionOctree* first = qv_CollisionOctree_BuildForModel(model);
        ASSERT_NE(first, nullptr);
        EXPECT_EQ(first->lump, nullptr);
        EXPECT_EQ(first->entries.size(), 1u);
        qv_CollisionOctree_AttachToModel(model, first);
        qv_CollisionOctree_AttachToModel(model, qv_CollisionOctree_BuildForModel(model)); // the first goes
        ASSERT_NE(qv_CollisionOctree_OfModel(model), nullptr);
        EXPECT_FALSE(l->flags & LUMP_HAS_COLLISION) << "the lump itself carries none";
    }
    for (size_t n = 0; n < probes.size(); ++n) ASSERT_EQ(collect(probes[n].box, probes[n].m), probes[n].want) << n;
    // Taking the octree away by hand, and the model's own end with its lump, free it.
    qv_CollisionOctree_AttachToModel(plain->object->GetModel(), nullptr);
    EXPECT_EQ(qv_CollisionOctree_OfModel(plain->object->GetModel()), nullptr);
    qv_Lump_Destroy(root);
}

// A body crossing a floor of 1 m cells under its octree at 40 m/s, its cache brought up to date
// every step with the sweep to the step's end: at every step the cache holds every face that the
// body's box meets at the start and at the end of the step (a cache gathered afresh there
// without margins). Headings across
// the body's axes collect in a frame turned onto the sweep, whose region is at most three
// quarters of the box the body's own frame would need; headings along an axis keep that box.
TEST(DynFaceCache, ASweepAcrossTheBodysAxesCollectsATighterRegionAndMissesNoFace)
{
    QV::Lump* root = qv_Lump_New("floor");
    ModelLump(MakeMesh(FloorTriangles(80, 1, 0)), root, qv_M34_Identity());
    qv_CollisionOctree_Attach(root, qv_CollisionOctree_Build(root));
    struct Case {
        float heading, yaw; // degrees about y: the sweep's direction and the body's turn
        bool turned;        // whether the region is expected in a turned frame
    } cases[] = {{0, 0, false}, {90, 0, false}, {16, 0, true}, {45, 0, true}, {135, 30, true}, {30, 30, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "heading " << c.heading << ", body turned " << c.yaw);
        CacheOwner cache(qv_DynFaceCache_New(root, 4096, 1024));
        CacheOwner fresh(qv_DynFaceCache_New(root, 4096, 1024));
        for (float& margin : fresh.c->margins) margin = 0; // the faces the box itself meets
        const float h = c.heading * 3.14159265f / 180;
        const qvV3 v{40 * std::sin(h), 0, 40 * std::cos(h)};
        const qvV3 reach{v.x * 0.16f, 0, v.z * 0.16f};
        qvM34 m = Placement(c.yaw, {-20 * std::sin(h), 0.45f, -20 * std::cos(h)});
        int refills = 0;
        for (int step = 0; step < 25; ++step) {
            qvM34 end = m;
            end.P = {m.P.x + v.x * 0.04f, m.P.y, m.P.z + v.z * 0.04f};
            bool rebuilt = false;
            ASSERT_EQ(qv_DynFaceCache_Update(*cache.c, nullptr, kBodyBox, m, &reach, 0, rebuilt, &end), 0);
            if (rebuilt) {
                ++refills;
                // The box the body's own frame needs: the body's box stretched by the reach, with
                // the margins of 0.1.
                qvV3 d;
                qv_M33_MulV3(m, reach, d);
                const float own = (1.2f + std::fabs(d.x)) * (1.2f + std::fabs(d.y)) * (1.2f + std::fabs(d.z));
                const qvBox& r = cache.c->cachedBox;
                const float volume = (r.max.x - r.min.x) * (r.max.y - r.min.y) * (r.max.z - r.min.z);
                if (c.turned) EXPECT_LT(volume, 0.75f * own) << "step " << step;
                else EXPECT_NEAR(volume, own, 1e-3f * own) << "step " << step;
            }
            const std::vector<FaceId> held = CacheFaces(*cache.c);
            for (const qvM34* at : {&m, &end}) {
                fresh.c->valid = 0;
                ASSERT_EQ(qv_DynFaceCache_Update(*fresh.c, nullptr, kBodyBox, *at, nullptr, 0, rebuilt), 0);
                const std::vector<FaceId> needed = CacheFaces(*fresh.c);
                ASSERT_FALSE(needed.empty());
                EXPECT_TRUE(std::includes(held.begin(), held.end(), needed.begin(), needed.end()))
                    << "step " << step << (at == &m ? ": at the start" : ": at the end");
            }
            m = end;
        }
        EXPECT_GE(refills, 5);
        EXPECT_LE(refills, 9);
    }
    qv_Lump_Destroy(root);
}
