// Bodies dropped onto scenery collected from models through the dynamics' face caches, beside
// Bullet (double precision, continuous collision on, 0.04 s ticks) on the same triangles: one
// face, a fan and a mesh of 10,082 faces, boxes and spheres dropped at 1 to 50 m/s. Ours rests on
// the floor in every case; where Bullet rests too, the two agree within 2 cm (Bullet loses a slow
// box through the single 80 m triangle, which its box-triangle test does not hold).
#include "engine/dynamics/CollisionOctree.h"
#include "engine/dynamics/CollisionParams.h"
#include "engine/dynamics/DynFaceCache.h"
#include "engine/dynamics/DynSceneFixtures.h"
#include "engine/physics/PhysScene.h"

#include <btBulletDynamicsCommon.h>
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

// Steps the engine's scene and a Bullet world side by side from the same start, velocity and
// triangles, then compares the heights at which the two bodies end. Each surface becomes a model
// under its own root lump, which its eight drops share, while the scene, face cache and Bullet
// world are made anew for each drop. Faces are gathered once before the body gets its speed, then
// 100 paired ticks run. A body that ends below the floor in Bullet is counted instead of compared.
static_assert(sizeof(btScalar) == sizeof(double), "the reference must be Bullet's double-precision build");

namespace {

// Sixteen flat triangles around the origin, 30 m in radius. The later angle a1 comes before a0, so
// (b - a) x (c - a) points up, as it does for the single face. The drop at (0.3, 0.2) puts the box
// across the edge at z = 0, so it lands on more than one face.
std::vector<Tri> SceneryFan()
{
    std::vector<Tri> out;
    constexpr int n = 16;
    for (int i = 0; i < n; ++i) {
        const float a0 = 6.2831853f * float(i) / n, a1 = 6.2831853f * float(i + 1) / n;
        out.push_back(Tri{{0, 0, 0}, {30 * std::cos(a1), 0, 30 * std::sin(a1)}, {30 * std::cos(a0), 0, 30 * std::sin(a0)}});
    }
    return out;
}

// Member order matters: bodies hold raw pointers to their shapes and motion state, and the world
// to its solver and broadphase, so whatever is pointed to is declared first and destroyed last.
struct BulletScenery {
    btDefaultCollisionConfiguration config;
    btCollisionDispatcher dispatcher{&config};
    btDbvtBroadphase broadphase;
    btSequentialImpulseConstraintSolver solver;
    btDiscreteDynamicsWorld world{&dispatcher, &broadphase, &solver, &config};
    btTriangleMesh mesh;
    std::unique_ptr<btBvhTriangleMeshShape> floorShape;
    std::unique_ptr<btRigidBody> floor;
    std::unique_ptr<btCollisionShape> shape;
    std::unique_ptr<btDefaultMotionState> state;
    std::unique_ptr<btRigidBody> body;

    BulletScenery(const std::vector<Tri>& tris, bool sphere, const btVector3& at, const btVector3& velocity)
    {
        world.setGravity(btVector3(0, -physscene::kG, 0));
        for (const Tri& t : tris)
            mesh.addTriangle(btVector3(t.a.x, t.a.y, t.a.z), btVector3(t.b.x, t.b.y, t.b.z), btVector3(t.c.x, t.c.y, t.c.z));
        floorShape = std::make_unique<btBvhTriangleMeshShape>(&mesh, true);
        // Mass 0 makes the floor a static body, which needs no motion state or inertia.
        btRigidBody::btRigidBodyConstructionInfo still(0, nullptr, floorShape.get());
        // Bullet multiplies the two bodies' frictions, so sqrt(0.3) on each gives 0.3 for the
        // pair.
        still.m_friction = std::sqrt(0.3);
        floor = std::make_unique<btRigidBody>(still);
        world.addRigidBody(floor.get());
        if (sphere) shape = std::make_unique<btSphereShape>(0.25);
        else shape = std::make_unique<btBoxShape>(btVector3(0.25, 0.25, 0.25));
        btVector3 inertia;
        shape->calculateLocalInertia(4, inertia);
        btTransform t;
        t.setIdentity();
        t.setOrigin(at);
        state = std::make_unique<btDefaultMotionState>(t);
        btRigidBody::btRigidBodyConstructionInfo info(4, state.get(), shape.get(), inertia);
        info.m_friction = std::sqrt(0.3);
        body = std::make_unique<btRigidBody>(info);
        // At 50 m/s a body covers 2 m in a tick, eight times its half size, so without the sweep
        // it could skip the floor. The swept sphere's 0.2 m radius fits inside both shapes.
        body->setCcdMotionThreshold(0.05);
        body->setCcdSweptSphereRadius(0.2);
        body->setLinearVelocity(velocity);
        world.addRigidBody(body.get());
    }
    ~BulletScenery()
    {
        // The bodies are destroyed before the world, so they must leave it first or its destructor
        // would walk freed objects.
        world.removeRigidBody(body.get());
        world.removeRigidBody(floor.get());
    }
    // Step and fixed substep are equal, so each call advances exactly one 0.04 s tick with no
    // interpolation.
    void Step() { world.stepSimulation(0.04, 1, 0.04); }
};

} // namespace

TEST(XcheckDynamicsBullet, RestOnCollectedScenery)
{
    struct Surface {
        const char* name;
        std::vector<Tri> tris;
        bool octree;
    } const surfaces[] = {
        {"one face", {Tri{{-40, 0, -40}, {0, 0, 60}, {40, 0, -40}}}, false},
        {"fan", SceneryFan(), false},
        {"mesh", FloorTriangles(71, 0.5f, 0), true},
    };
    int compared = 0, bulletFell = 0;
    for (const Surface& surface : surfaces) {
        QV::Lump* root = qv_Lump_New("scene");
        ModelLump(MakeMesh(surface.tris), root, qv_M34_Identity(), surface.name);
        // Built from the root, so the model has to be under it already.
        if (surface.octree) qv_CollisionOctree_Attach(root, qv_CollisionOctree_Build(root));
        for (const bool sphere : {false, true})
            for (const float speed : {1.0f, 10.0f, 30.0f, 50.0f}) {
                SCOPED_TRACE(std::string(surface.name) + (sphere ? " sphere " : " box ") + std::to_string(int(speed)));
                const qvV3 start{0.3f, 3, 0.2f};
                physscene::Scene s;
                physscene::Body& b = sphere ? s.Sphere(0.25f, 4, start) : s.Box({0.25f, 0.25f, 0.25f}, 4, start);
                qvDynFaceCache* cache = qv_DynFaceCache_New(root, 64, 64);
                b.o.faceCache = cache;
                s.hooks.updateFaceCache = qv_DynCollision_UpdateFaceCacheHook;
                qvPlane plane;
                qv_DynCollision_UpdateFaceCacheHook(nullptr, &b.o, &plane); // gathered at rest
                b.o.velocity = {0, -speed, 0};
                BulletScenery bt(surface.tris, sphere, btVector3(start.x, start.y, start.z), btVector3(0, -speed, 0));
                // 100 ticks are 4 s. Even at a steady 1 m/s the 2.75 m gap closes within 69 ticks.
                for (int tick = 0; tick < 100; ++tick) {
                    s.Tick();
                    bt.Step();
                }
                const float ours = physscene::Height(b);
                const float theirs = float(bt.body->getCenterOfMassPosition().y());
                EXPECT_NEAR(ours, 0.25f, 0.01f) << "ours";
                if (theirs < 0) {
                    // Bullet's own fall: its box-triangle test loses the box on the 80 m face.
                    ++bulletFell;
                } else {
                    EXPECT_NEAR(theirs, 0.25f, 0.02f) << "Bullet's";
                    EXPECT_NEAR(ours, theirs, 0.02f);
                    ++compared;
                }
                qv_DynFaceCache_Free(cache);
            }
        qv_Lump_Destroy(root);
    }
    // Three surfaces, two shapes and four speeds make 24 drops, and each raises one of the two
    // counters, so 22 compared leaves room for two falls.
    EXPECT_GE(compared, 22);
    EXPECT_LE(bulletFell, 2);
    RecordProperty("compared", compared);
    RecordProperty("bullet_fell", bulletFell);
}
