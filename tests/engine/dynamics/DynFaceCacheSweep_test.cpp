// Bodies thrown at scenery collected from models through their face caches: the cache covers
// the box the step sweeps, so that a body made to move fast while its cache is still the one
// gathered at rest meets every face it crosses.
#include "engine/dynamics/CollisionParams.h"
#include "engine/dynamics/DynFaceCache.h"
#include "engine/physics/PhysRows.h"
#include "tests/engine/dynamics/DynSceneFixtures.h"
#include "tests/engine/physics/PhysScene.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

namespace {

using namespace qvVec;

struct SweepCache {
    qvDynFaceCache* c;
    explicit SweepCache(qvDynFaceCache* cache) : c(cache) {}
    ~SweepCache() { qv_DynFaceCache_Free(c); }
    SweepCache(const SweepCache&) = delete;
    SweepCache& operator=(const SweepCache&) = delete;
};

// A single triangle wide enough for every throw.
std::vector<Tri> OneFace() { return {Tri{{-40, 0, -40}, {0, 0, 60}, {40, 0, -40}}}; }

// A fan of sixteen triangles about the origin, radius 30.
std::vector<Tri> Fan()
{
    std::vector<Tri> out;
    constexpr int n = 16;
    for (int i = 0; i < n; ++i) {
        const float a0 = 6.2831853f * float(i) / n, a1 = 6.2831853f * float(i + 1) / n;
        out.push_back(Tri{{0, 0, 0}, {30 * std::cos(a1), 0, 30 * std::sin(a1)}, {30 * std::cos(a0), 0, 30 * std::sin(a0)}});
    }
    return out;
}

// 71 x 71 cells of 0.5 m: 10,082 faces over a square of 35.5 m.
std::vector<Tri> Mesh() { return FloorTriangles(71, 0.5f, 0); }

struct Surface {
    const char* name;
    std::vector<Tri> (*faces)();
    bool octree;
};

struct Throw {
    const char* name;
    qvV3 direction; // unit
};

// The signed height of p above the surface tilted by angle (radians) about z through the origin.
float AboveSurface(const qvV3& p, float angle)
{
    const qvV3 n{std::sin(angle), std::cos(angle), 0};
    return Dot(n, p);
}

} // namespace

// Boxes and spheres dropped and thrown at 1-50 m/s onto floors and ramps (one face, a fan, a
// mesh of 10,000 faces under its octree), each body's cache gathered at rest before it is
// thrown: none ever has its centre below the surface, each lands, and on the floor each comes
// to rest at its half height.
TEST(DynFaceCacheSweep, NothingFallsThroughCollectedScenery)
{
    const Surface surfaces[] = {{"one face", OneFace, false}, {"fan", Fan, false}, {"mesh", Mesh, true}};
    const float ramps[] = {0.0f, 0.35f};
    const float speeds[] = {1, 5, 20, 35, 50};
    const Throw throws[] = {{"dropped", {0, -1, 0}}, {"thrown", {0.6f, -0.8f, 0}}, {"skimmed", {0.9f, -0.436f, 0.0f}}};
    int landed = 0, cases = 0;
    for (const Surface& surface : surfaces)
        for (const float ramp : ramps) {
            // The scenery: the model on a lump tilted by the ramp's angle below the scene's root.
            QV::Lump* root = qv_Lump_New("scene");
            qvM34 tilt;
            qv_M34_SetRotZ(-ramp * 57.29578f, tilt);
            ModelLump(MakeMesh(surface.faces()), root, tilt, surface.name);
            if (surface.octree) {
                qvCollisionOctree* octree = qv_CollisionOctree_Build(root);
                ASSERT_NE(octree, nullptr);
                qv_CollisionOctree_Attach(root, octree);
            }
            for (const bool sphere : {false, true})
                for (const float speed : speeds)
                    for (const Throw& t : throws) {
                        const std::string what = std::string(surface.name) + (ramp > 0 ? " ramp, " : " floor, ") +
                                                 (sphere ? "sphere " : "box ") + t.name + " at " +
                                                 std::to_string(int(speed)) + " m/s";
                        SCOPED_TRACE(what);
                        ++cases;
                        physscene::Scene s;
                        const qvV3 start{-6, 3, 0.3f};
                        physscene::Body& b =
                            sphere ? s.Sphere(0.25f, 4, start) : s.Box({0.25f, 0.25f, 0.25f}, 4, start);
                        const float reach = 0.25f; // the half height and the radius
                        SweepCache cache(qv_DynFaceCache_New(root, 64, 64));
                        ASSERT_NE(cache.c, nullptr);
                        b.o.faceCache = cache.c;
                        s.hooks.updateFaceCache = qv_DynCollision_UpdateFaceCacheHook;
                        // Gathered at rest, where the body hangs before the throw.
                        qvPlane plane;
                        ASSERT_EQ(qv_DynCollision_UpdateFaceCacheHook(nullptr, &b.o, &plane), 0);
                        b.o.velocity = Mul(t.direction, speed);
                        bool touched = false;
                        float lowest = 1e9f;
                        for (int tick = 0; tick < 100; ++tick) {
                            s.Tick();
                            const qvV3 c = WorldPoint(b.o.start, b.o.centreOfMass);
                            // Over the surface's extent (every surface covers 15 m about the origin).
                            if (std::fabs(c.x) > 15 || std::fabs(c.z) > 15) continue;
                            const float h = AboveSurface(c, ramp);
                            lowest = std::fmin(lowest, h);
                            touched = touched || h < reach + 0.05f;
                        }
                        EXPECT_GT(lowest, 0.0f) << "the centre went below the surface";
                        EXPECT_TRUE(touched) << "the body never reached the surface";
                        landed += touched && lowest > 0;
                        if (ramp == 0 && t.direction.x == 0) {
                            // A straight drop onto the floor ends at rest on it.
                            EXPECT_NEAR(physscene::Height(b), reach, 0.01f);
                            EXPECT_LT(std::sqrt(Dot(b.o.velocity, b.o.velocity)), 0.05f);
                        }
                    }
            qv_Lump_Destroy(root);
        }
    EXPECT_EQ(landed, cases);
}

// The refill test looks at the whole sweep: a cache gathered at rest is kept while the step
// stays inside its region and gathered again, reaching the step's end, once the step would
// leave it, though the body's box has not moved yet.
TEST(DynFaceCacheSweep, TheStepsSweepDecidesTheRefill)
{
    QV::Lump* root = qv_Lump_New("floor");
    ModelLump(MakeMesh(FloorTriangles(20, 1, 0)), root, qv_M34_Identity());
    SweepCache cache(qv_DynFaceCache_New(root, 64, 64));
    const qvBox box{{-0.25f, -0.25f, -0.25f}, {0.25f, 0.25f, 0.25f}};
    qvM34 at = qv_M34_Identity();
    at.P = {0, 3, 0};
    bool rebuilt = false;
    ASSERT_EQ(qv_DynFaceCache_Update(*cache.c, nullptr, box, at, nullptr, 0, rebuilt), 0);
    EXPECT_TRUE(rebuilt);
    EXPECT_EQ(cache.c->count, 0) << "3 m above the floor no face is near";
    struct Case {
        const char* what;
        float drop; // how far the step takes the body down
        bool refill;
    };
    const Case cases[] = {
        {"no motion", 0, false},
        {"inside the margin", 0.05f, false},
        {"out through the margin", 0.2f, true},
        {"through the floor in one step", 3.5f, true},
    };
    for (const Case& c : cases) {
        qvM34 end = at;
        end.P.y -= c.drop;
        EXPECT_EQ(qv_DynFaceCache_NeedsRefill(*cache.c, box, at, &end), c.refill) << c.what;
        EXPECT_FALSE(qv_DynFaceCache_NeedsRefill(*cache.c, box, at)) << c.what << ": the box alone stays inside";
    }
    qvM34 end = at;
    end.P.y -= 3.5f;
    ASSERT_EQ(qv_DynFaceCache_Update(*cache.c, nullptr, box, at, nullptr, 0, rebuilt, &end), 0);
    EXPECT_TRUE(rebuilt);
    EXPECT_GT(cache.c->count, 0) << "the floor the step crosses is in the cache";
    // The region, in the body's frame at the start: down to the box at the step's end and the margin.
    EXPECT_NEAR(cache.c->cachedBox.min.y, -3.5f - 0.25f - 0.1f, 1e-4f);
    EXPECT_NEAR(cache.c->cachedBox.max.y, 0.25f + 0.1f, 1e-4f);
    EXPECT_FALSE(qv_DynFaceCache_NeedsRefill(*cache.c, box, at, &end));
    qv_Lump_Destroy(root);
}
