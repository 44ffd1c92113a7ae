// Lump and dynamics-object script methods, against a fake scene: references into the lump's
// matrix, force records, the per-lump choice and the velocity conversions.
#include "engine/script/Lua.h"
#include "engine/script/LuaSceneTypes.h"
#include "engine/script/LuaStack.h"

#include "LuaRunChunk.h"

#include <gtest/gtest.h>

#include <lua.hpp>

#include <map>
#include <string>
#include <vector>

// The engine types are only pointers to the binding; the fake gives them bodies.
namespace QV {
class Lump {
public:
    qvM34 matrix{{1, 0, 0}, {0, 1, 0}, {0, 0, 1}, {0, 0, 0}};
    qvDynSimpleObject* dynamics = nullptr;
    bool hasBounds = true;
    // The bounds are uneven so that a mixed-up axis or corner shows: the centre is (0, 2, 4) and
    // each axis has its own minimum.
    qvV3 min{-1, 0, 2}, max{1, 4, 6};
};
} // namespace QV

struct qvDynSimpleObject {
    qvV3 velocity{};
    qvV3 angular{};
    qvM34 world{{1, 0, 0}, {0, 1, 0}, {0, 0, 1}, {0, 0, 0}};
    // Bodies start asleep, so a test can tell whether a call woke them.
    bool asleep = true;
    std::vector<qvDynSimpleObject*> attached;
    std::vector<qvScriptForce> forces;
};

namespace {

class FakeScene : public qvSceneScriptServices {
public:
    // Gives the address of the lump's own matrix, which is what lets a script reference write into
    // the lump.
    qvM34* LumpMatrix(QV::Lump* lump) override { return &lump->matrix; }
    qvDynSimpleObject* LumpDynamics(QV::Lump* lump) override { return lump->dynamics; }
    bool LumpBounds(QV::Lump* lump, qvV3& min, qvV3& max) override
    {
        min = lump->min;
        max = lump->max;
        return lump->hasBounds;
    }
    bool QueueForce(qvDynSimpleObject* object, const qvScriptForce& force) override
    {
        // Stands for a full force pool: the force is not recorded and the caller learns it from
        // the false result.
        if (poolEmpty) return false;
        object->forces.push_back(force);
        return true;
    }
    qvV3& Velocity(qvDynSimpleObject* object) override { return object->velocity; }
    qvV3& AngularVelocity(qvDynSimpleObject* object) override { return object->angular; }
    const qvM34& WorldMatrix(qvDynSimpleObject* object) override { return object->world; }
    void Wake(qvDynSimpleObject* object) override { object->asleep = false; }
    // Visits everything below the object, a parent before its own children, but not the object
    // itself. The attachments must form a tree, since a loop would recurse without end.
    void AttachedObjects(qvDynSimpleObject* object, void (*visit)(qvDynSimpleObject*, void*), void* user) override
    {
        for (qvDynSimpleObject* child : object->attached) {
            visit(child, user);
            AttachedObjects(child, visit, user);
        }
    }
    bool poolEmpty = false;
};

class LuaSceneTypesTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The services have to be in place before a test runs a lump method, because those methods
        // raise without them.
        qv_Lua_SetSceneScriptServices(&scene);
        lump.dynamics = &body;
        body.attached = {&child};
        QV::CLuaStack stack(machine.Thread());
        stack.PushLump(&lump);
        // Pops the value just pushed and names it, so it survives the stack clearing in Run.
        // Scripts reach the lump as "l" and its body as "o".
        lua_setglobal(machine.Thread(), "l");
        stack.PushDynObject(&body);
        lua_setglobal(machine.Thread(), "o");
    }
    // The services pointer is global and outlives the fixture, so it is cleared before the scene
    // is destroyed.
    void TearDown() override { qv_Lua_SetSceneScriptServices(nullptr); }

    std::string Run(const std::string& code)
    {
        return qvtest::RunChunk(machine, code);
    }

    FakeScene scene;
    QV::Lump lump;
    qvDynSimpleObject body, child;
    // Declared last and so destroyed first, while the lump and bodies its script values point to
    // still exist.
    QV::CLua machine;
};

TEST_F(LuaSceneTypesTest, PositionAndMatrixAreReferencesIntoTheLump)
{
    // GetPos and GetMatrix give references to the same storage, so a write through one is read
    // through the other and also seen from C++.
    EXPECT_EQ(Run("l:GetPos().y = 2 return l:GetMatrix().R4.y"), "2");
    EXPECT_EQ(lump.matrix.P.y, 2.0f);
    EXPECT_EQ(Run("l:GetMatrix().R1.x = 3"), "");
    EXPECT_EQ(lump.matrix.X.x, 3.0f);
    EXPECT_EQ(Run("return l:GetDynamics():GetGlobalVelocity().x"), "0");
}

TEST_F(LuaSceneTypesTest, ForcesQueueTheirRecords)
{
    // One call passes a vector and the other three numbers, and both queue the same kind of record
    // with the same flag.
    Run("l:AddForce(qvV3(1, 2, 3)) l:AddImpulse(1, 2, 3)");
    ASSERT_EQ(body.forces.size(), 2u);
    for (const qvScriptForce& force : body.forces) {
        EXPECT_EQ(force.kind, 0);
        EXPECT_EQ(force.flag, 1);
        EXPECT_EQ(force.vector.z, 3.0f);
    }
    body.forces.clear();
    // The second vector is a fraction of the bounds on each axis, not a position. With (0.5, 0.5,
    // 0.5), x is -1 + 0.5 * 2 = 0, y is 0 + 0.5 * 4 = 2 and z is 2 + 0.5 * 4 = 4.
    Run("l:AddForceAt(qvV3(0, 0, 1), qvV3(0.5, 0.5, 0.5)) l:AddImpulseAt(qvV3(1, 0, 0), qvV3(1, 1, 1))");
    ASSERT_EQ(body.forces.size(), 2u);
    EXPECT_EQ(body.forces[0].kind, 2);
    EXPECT_EQ(body.forces[0].point.x, 0.0f); // the centre of (-1, 0, 2) .. (1, 4, 6)
    EXPECT_EQ(body.forces[0].point.y, 2.0f);
    EXPECT_EQ(body.forces[0].point.z, 4.0f);
    EXPECT_EQ(body.forces[1].kind, 3);
    EXPECT_EQ(body.forces[1].point.y, 4.0f); // the maximum corner

    scene.poolEmpty = true;
    // A full pool drops the force without a script error, whereas a lump without dynamics, or a
    // value without a lump, raises.
    EXPECT_EQ(Run("l:AddForce(qvV3(1, 0, 0))"), "");
    EXPECT_EQ(body.forces.size(), 2u);
    lump.dynamics = nullptr;
    EXPECT_NE(Run("l:AddForce(qvV3(1, 0, 0))").find("the lump has no dynamics object"), std::string::npos);
    EXPECT_NE(Run("qvLump():GetPos()").find("the value holds no lump"), std::string::npos);
}

TEST_F(LuaSceneTypesTest, DeterministicRandomDependsOnTheLumpForTwoFourAndEight)
{
    const std::string first = Run("return l:DeterministicRandom(4), l:DeterministicRandom(2), l:DeterministicRandom(8)");
    EXPECT_EQ(Run("return l:DeterministicRandom(4), l:DeterministicRandom(2), l:DeterministicRandom(8)"), first);
    // For 2, 4 and 8 the choice comes from the lump's address shifted right by 8, masked with the
    // count less one. A key ending in binary 101 gives 1 for 4, 1 for 2 and 5 for 8. It is stable
    // while the lump stays where it is, but can differ between runs.
    const uintptr_t key = reinterpret_cast<uintptr_t>(&lump) >> 8;
    EXPECT_EQ(first, std::to_string(key & 3) + "," + std::to_string(key & 1) + "," + std::to_string(key & 7));
    for (int i = 0; i < 50; ++i) {
        const int value = std::stoi(Run("return l:DeterministicRandom(3)"));
        EXPECT_GE(value, 0);
        // For 3 the upper bound is itself allowed, so the result may be any of 0 to 3.
        EXPECT_LE(value, 3);
    }
}

TEST_F(LuaSceneTypesTest, VelocitiesConvertBetweenFrames)
{
    // The body is turned a quarter about z and sits at (5, 0, 0).
    body.world = qvM34{{0, 1, 0}, {-1, 0, 0}, {0, 0, 1}, {5, 0, 0}};
    struct Case {
        const char* code;
        const char* expected;
    };
    // The cases share one body and must run in this order, as the getters read what earlier cases
    // set. The local velocity (1, 0, 0) follows the body's first axis and becomes (0, 1, 0)
    // globally; the body's position takes no part. An empty qvDynObject reads as zero and ignores
    // a set, unlike an empty lump value, which raises.
    const Case cases[] = {
        {"o:SetGlobalVelocity(qvV3(0, 0, 0)) return o:GetGlobalVelocity().x", "0"},
        {"o:SetLocalVelocity(qvV3(1, 0, 0)) local v = o:GetGlobalVelocity() return v.x, v.y", "0,1"},
        {"local v = o:GetLocalVelocity() return v.x, v.y", "1,0"},
        {"o:SetAngularVelocity(qvV3(1, 0, 0)) local w = o:GetGlobalAngularVelocity() return w.x, w.y", "5,1"},
        {"o:SetGlobalAngularVelocity(qvV3(5, 1, 0)) local w = o:GetAngularVelocity() return w.x, w.y", "1,0"},
        {"return qvDynObject():GetGlobalVelocity().x, qvDynObject():GetLocalVelocity().z", "0,0"},
        {"qvDynObject():SetGlobalVelocity(qvV3(1, 1, 1))", ""},
    };
    for (const Case& c : cases) EXPECT_EQ(Run(c.code), c.expected) << c.code;
}

TEST_F(LuaSceneTypesTest, ZeroVectorsLeaveSleepingBodiesAsleep)
{
    // A zero vector does not wake the body, so setting a resting body to rest costs it nothing.
    // Any of the components being nonzero, as in the next call, is enough to wake it.
    Run("o:SetGlobalVelocity(qvV3(0, 0, 0))");
    EXPECT_TRUE(body.asleep);
    Run("o:SetGlobalVelocity(qvV3(0, 1, 0))");
    EXPECT_FALSE(body.asleep);
}

TEST_F(LuaSceneTypesTest, RecursiveAddsReachAttachedObjects)
{
    // The two numbers are the range of a factor applied to the attached objects only. The body
    // itself gets the vector once, unscaled, even with the range 0 to 0.
    Run("o:AddLinearVelocityRecursive(qvV3(1, 0, 0), 0, 0)");
    EXPECT_EQ(body.velocity.x, 1.0f);
    EXPECT_EQ(child.velocity.x, 0.0f);
    Run("o:AddLinearVelocityRecursive(qvV3(1, 0, 0), 2, 2)");
    // The body goes from 1 to 2 by the plain vector, while the child gains 2 * 1 = 2, since equal
    // bounds fix the factor.
    EXPECT_EQ(body.velocity.x, 2.0f);
    EXPECT_EQ(child.velocity.x, 2.0f);
    Run("o:AddAngularVelocityRecursive(qvV3(0, 1, 0), 0, 0)");
    EXPECT_EQ(body.angular.y, 0.0f);
    EXPECT_EQ(child.angular.y, 0.0f);
    Run("o:AddAngularVelocityRecursive(qvV3(0, 1, 0), 1, 3)");
    // The angular form leaves the body alone and changes only what is attached to it.
    EXPECT_EQ(body.angular.y, 0.0f);
    // The child's value was 0 and the vector's y is 1, so what is read here is the factor itself,
    // from 1 up to but not including 3.
    EXPECT_GE(child.angular.y, 1.0f);
    EXPECT_LT(child.angular.y, 3.0f);
}

TEST_F(LuaSceneTypesTest, WithoutSceneServicesLumpMethodsRaise)
{
    qv_Lua_SetSceneScriptServices(nullptr);
    EXPECT_NE(Run("l:GetPos()").find("the scene services are not running"), std::string::npos);
    // Making a qvImage value needs no scene services, so it works even while lump methods raise.
    EXPECT_EQ(Run("return type(qvImage())"), "userdata");
}

} // namespace
