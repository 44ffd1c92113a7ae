// The script methods on real bodies: a lump's forces become queued actions on its body, the
// body's velocities are read and written through its world matrix, and a recursive push reaches
// the bodies jointed below it.
#include "engine/dynamics/DynScript.h"

#include "engine/dynamics/DynController.h"
#include "engine/dynamics/DynLink.h"
#include "engine/dynamics/DynObject.h"
#include "engine/dynamics/Forces.h"
#include "engine/dynamics/Membership.h"
#include "engine/physics/PhysMemory.h"
#include "engine/scene/Lump.h"
#include "engine/script/Lua.h"
#include "engine/script/LuaSceneTypes.h"
#include "engine/script/LuaStack.h"
#include "tests/engine/script/LuaRunChunk.h"

#include <gtest/gtest.h>
#include <lua.hpp>

#include <memory>
#include <vector>

namespace {

// Runs Lua chunks against a small jointed chain of real bodies and then reads the C++ fields they
// changed. SetUp starts the pools, builds the chain and gives the script two globals, l for the
// first lump and o for its body. No test step runs a force update, so what a script queues stays
// queued, while velocity calls show up in the bodies at once.
class DynScript : public ::testing::Test {
protected:
    void SetUp() override
    {
        qv_DynScript_Install();
        ASSERT_EQ(qv_DynCtrl_Initialise(), 0);
        ASSERT_EQ(qv_DynLink_CreatePools(), 0);
        ASSERT_EQ(qv_PhysMemory_Create(), 0);
        ASSERT_EQ(qv_DynForce_CreatePools(), 0);
        root = qv_Lump_New("root");
        for (int i = 0; i < 3; ++i) {
            QV::Lump* l = qv_Lump_New();
            l->matrix.P = {float(i), 0, 0};
            qv_Lump_AttachLast(l, root);
            auto* body = new qvDynSimpleObject;
            body->mass = 2;
            body->inertia = {1, 1, 1};
            // Ownership is taken before the attach, because a failing ASSERT returns from SetUp
            // and would otherwise leak the body.
            owned.emplace_back(body);
            ASSERT_EQ(qv_DynObject_Attach(l, body), 0);
            lumps.push_back(l);
        }
        // Just the first body is added to the world; the other two hang below it through the
        // joins, as a chain 0, 1, 2 and not as two children of 0.
        ASSERT_EQ(qv_DynWorld_AddObject(&world, lumps[0], nullptr, nullptr, 0x1), 0);
        ASSERT_EQ(qv_DynObject_JoinChild(lumps[0], lumps[1]), 0);
        ASSERT_EQ(qv_DynObject_JoinChild(lumps[1], lumps[2]), 0);
        QV::CLuaStack stack(machine.Thread());
        stack.PushLump(lumps[0]);
        // lua_setglobal pops the value pushed just before it, so each push must be followed
        // directly by its own name.
        lua_setglobal(machine.Thread(), "l");
        stack.PushDynObject(owned[0].get());
        lua_setglobal(machine.Thread(), "o");
    }
    void TearDown() override
    {
        // The lumps are destroyed while their bodies still exist, and the pools go after both.
        qv_Lump_Destroy(root);
        owned.clear();
        qv_DynForce_DestroyPools();
        qv_PhysMemory_Destroy();
        qv_DynLink_DestroyPools();
        EXPECT_EQ(qv_DynCtrl_ShutDown(), 0);
        qv_DynScript_Uninstall();
        qv_DynObject_ForgetSceneLumps();
    }
    std::string Run(const std::string& code) { return qvtest::RunChunk(machine, code); }

    QV::Lump* root = nullptr;
    std::vector<QV::Lump*> lumps;
    std::vector<std::unique_ptr<qvDynSimpleObject>> owned;
    qvDynWorld world;
    QV::CLua machine;
};

TEST_F(DynScript, ForcesVelocitiesAndRecursivePushesReachTheBodies)
{
    EXPECT_EQ(qv_Lua_GetSceneScriptServices(), qv_DynScript_Services());
    EXPECT_EQ(Run("l:AddForce(qvV3(4, 0, 0))"), "");
    // One live immediate action shows the force was queued and not yet applied.
    EXPECT_EQ(qv_DynForce_PoolLive(0), 1);
    EXPECT_EQ(Run("return l:GetPos().x"), "0");
    // Velocities through the body's world matrix (a quarter turn about z).
    qvM34 turned = qv_M34_Identity();
    turned.X = {0, 1, 0};
    turned.Y = {-1, 0, 0};
    owned[0]->physicsMatrix = turned;
    // The local x axis maps to world y under this matrix, so local (1, 0, 0) reads back as global
    // (0, 1, 0).
    EXPECT_EQ(Run("o:SetLocalVelocity(qvV3(1, 0, 0)) local v = o:GetGlobalVelocity() return v.x, v.y"), "0,1");
    EXPECT_EQ(owned[0]->velocity.y, 1);
    // The push reaches both bodies below, the body itself the whole of it.
    EXPECT_EQ(Run("o:AddLinearVelocityRecursive(qvV3(2, 0, 0), 1, 1)"), "");
    // Exactly 2: x was 0 after the turned velocity, and the force queued earlier has not been
    // applied.
    EXPECT_EQ(owned[0]->velocity.x, 2);
    EXPECT_GT(owned[1]->velocity.x, 0);
    EXPECT_GT(owned[2]->velocity.x, 0);
    EXPECT_EQ(Run("return l:GetDynamics() ~= nil"), "true");
}

} // namespace
