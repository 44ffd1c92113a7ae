/*
 * Checks how C++ objects are tied to the script values that stand for them, and how that tie ends
 * from either side. A class metatable is registered by name and filled before an object of the
 * class is pushed. Pushing records the script state in the object and a cache entry in the state,
 * and forgetting the object removes that entry. A process-wide set of live states lets an object
 * find out whether its recorded state still exists.
 */
#include "engine/script/LuaObjectCache.h"

#include "LuaTestUtil.h"
#include "engine/script/LuaClass.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

namespace {

class Token : public CLuaClass<Token> {
public:
    static const char* LuaClassName() { return "__Token"; }
    static const LuaMethodEntry<Token>* LuaMethods()
    {
        // The single null entry ends the method list, so the class has no methods of its own.
        static const LuaMethodEntry<Token> methods[] = {{nullptr}};
        return methods;
    }
};

class LuaObjectCacheTest : public ::testing::Test, public qvtest::ScriptFixture {};

TEST_F(LuaObjectCacheTest, ClassMetatablesCarryTheirNames)
{
    qv_Lua_NewClassMetatable(L, "qvV3");
    EXPECT_EQ(lua_gettop(L), 1);
    lua_getfield(L, -1, "___typename");
    EXPECT_STREQ(lua_tostring(L, -1), "qvV3");
    lua_settop(L, 0);
    qv_Lua_GetClassMetatable(L, "qvV3");
    EXPECT_TRUE(lua_istable(L, -1));
    qv_Lua_GetClassMetatable(L, "unregistered");
    EXPECT_TRUE(lua_isnil(L, -1));
    lua_settop(L, 0);

    qv_Lua_NewClassMetatable(L, "qvLump");
    lua_pop(L, 1);
    // A table whose [0] is a "qvLump" value, and a number.
    lua_newtable(L);
    lua_newuserdata(L, sizeof(void*));
    qv_Lua_GetClassMetatable(L, "qvLump");
    lua_setmetatable(L, -2);
    // Stores the value raw under index 0 and pops it, leaving only the table for the next call to
    // look at.
    lua_rawseti(L, -2, 0);
    qv_Lua_PushTableObjectTypeName(L);
    EXPECT_STREQ(lua_tostring(L, -1), "qvLump");
    // Exactly one value is pushed on top of the argument, and the same holds for the number below,
    // where that value is nil.
    EXPECT_EQ(lua_gettop(L), 2);
    lua_settop(L, 0);
    lua_pushnumber(L, 3);
    qv_Lua_PushTableObjectTypeName(L);
    EXPECT_TRUE(lua_isnil(L, -1));
    EXPECT_EQ(lua_gettop(L), 2);
    lua_settop(L, 0);
}

TEST_F(LuaObjectCacheTest, ForgettingDropsOnlyTheCacheEntry)
{
    qv_Lua_NewClassMetatable(L, Token::LuaClassName());
    CLuaClass<Token>::FillMetatable(L);
    Token token;
    CLuaClass<Token>::Push(L, &token);
    lua_setglobal(L, "first");
    QV::CLuaStack stack(L);
    stack.ForgetObject(&token);
    stack.ForgetObject(&token); // twice: nothing further
    // With the entry gone, this push has to build a new script value, so "first" and "second"
    // differ although both stand for the same token.
    CLuaClass<Token>::Push(L, &token);
    lua_setglobal(L, "second");
    EXPECT_EQ(Text("rawequal(first, second)"), "false");
    // The older value keeps its [0], as forgetting clears the cache and not the values already
    // handed out.
    EXPECT_EQ(Text("first[0] ~= nil"), "true");
}

TEST(LuaObjectCache, ObjectOutlivingItsStateDiesQuietly)
{
    auto* token = new Token();
    {
        qvtest::ScriptFixture script;
        qv_Lua_NewClassMetatable(script.L, Token::LuaClassName());
        CLuaClass<Token>::FillMetatable(script.L);
        CLuaClass<Token>::Push(script.L, token);
        lua_settop(script.L, 0);
        EXPECT_NE(token->GetProxyState(), nullptr);
    }
    delete token; // its recorded state is closed and must not be touched
    SUCCEED();
}

TEST(LuaObjectCache, LiveSetToleratesMachinesComingAndGoingOnManyThreads)
{
    std::atomic<bool> failed{false};
    std::vector<std::thread> workers;
    for (int t = 0; t < 4; ++t) {
        workers.emplace_back([&failed] {
            for (int i = 0; i < 200; ++i) {
                int machine = 0;
                // The address serves only as a unique key and is never read as a state. Each
                // thread uses a local of its own, so the keys of running threads cannot collide.
                auto* fake = reinterpret_cast<lua_State*>(&machine);
                qv_Lua_RegisterInstance(&machine, fake);
                if (!qv_Lua_IsLiveState(fake) || !qv_Lua_LiveSetExists()) failed = true;
                qv_Lua_UnregisterInstance(&machine);
                if (qv_Lua_IsLiveState(fake)) failed = true;
            }
        });
    }
    for (std::thread& w : workers) w.join();
    EXPECT_FALSE(failed.load());
    // After the last instance is unregistered, the set itself is gone too.
    EXPECT_FALSE(qv_Lua_LiveSetExists());
}

} // namespace
