/*
 * Checks how state objects share one Lua state: the first object creates and owns it, and objects
 * built from another one run as threads of it, each anchored in a registry table under its own
 * address. The lifetime tests release threads before, after and without those anchors. The rest
 * covers the allocator, exceptions thrown by native functions, and the memory limit. The exception
 * switch and the limit outlive a test, so the tests that change them put them back.
 */
#include "engine/script/LuaState.h"

#include "LuaTestUtil.h"
#include "engine/script/LuaObjectCache.h"

#include <gtest/gtest.h>

namespace {

TEST(LuaState, NewStateHasItsRegistryTablesAndNothingUnderFour)
{
    QV::CLuaState state;
    lua_State* L = state.GetLuaThread();
    ASSERT_NE(L, nullptr);
    EXPECT_TRUE(state.OwnsState());
    struct Case {
        int key;
        int type;
    };
    const Case cases[] = {{1, LUA_TTABLE}, {2, LUA_TTABLE}, {3, LUA_TTABLE}, {4, LUA_TNIL}, {5, LUA_TTABLE}, {6, LUA_TTABLE}, {7, LUA_TTABLE}};
    for (const Case& c : cases) {
        lua_rawgeti(L, LUA_REGISTRYINDEX, c.key);
        EXPECT_EQ(lua_type(L, -1), c.type) << "registry key " << c.key;
        lua_pop(L, 1);
    }
    // The object's own thread is anchored under its address.
    lua_rawgeti(L, LUA_REGISTRYINDEX, QV_LUA_REG_THREADS);
    // The key is the address of the C++ object, not of its lua_State. lua_rawget replaces the key
    // with the thread found there.
    lua_pushlightuserdata(L, &state);
    lua_rawget(L, -2);
    EXPECT_EQ(lua_tothread(L, -1), L);
    lua_settop(L, 0);
    EXPECT_EQ(state.GetOwner(), state.MainState());
    EXPECT_TRUE(qv_Lua_IsLiveState(state.MainState()));
}

TEST(LuaState, ThreadsShareGlobalsAndOutliveEachOther)
{
    QV::CLuaState owner;
    // This one is on the heap so that it can be destroyed while the thread made from it is still
    // in use.
    auto* first = new QV::CLuaState(owner);
    QV::CLuaState second(*first);
    EXPECT_FALSE(first->OwnsState());
    EXPECT_NE(first->GetLuaThread(), second.GetLuaThread());
    first->SetGlobalS32("shared", 41);
    delete first;
    // A full collection right after the delete would free the second thread too if its life hung
    // on the first.
    owner.CollectGarbage();
    int32_t value = 0;
    EXPECT_TRUE(second.GetGlobalS32("shared", &value));
    EXPECT_EQ(value, 41);
    // The owner is the main state, even though this object was built from another thread.
    EXPECT_EQ(second.GetOwner(), owner.MainState());
}

TEST(LuaState, ReleasingAThreadWithoutAnAnchorReleasesNothing)
{
    QV::CLuaState owner;
    QV::CLuaState thread(owner);
    lua_State* L = owner.GetLuaThread();
    // Someone removed the anchor: the state must survive the thread object's release.
    lua_rawgeti(L, LUA_REGISTRYINDEX, QV_LUA_REG_THREADS);
    // Key and nil are pushed above the table, which puts it at -3; storing nil removes the entry.
    lua_pushlightuserdata(L, &thread);
    lua_pushnil(L);
    lua_rawset(L, -3);
    lua_settop(L, 0);
    thread.ClearSelfPointer();
    EXPECT_EQ(thread.GetLuaThread(), nullptr);
    owner.SetGlobalS32("alive", 1);
    int32_t value = 0;
    EXPECT_TRUE(owner.GetGlobalS32("alive", &value));
    EXPECT_TRUE(qv_Lua_IsLiveState(owner.MainState()));
}

TEST(LuaState, ThreadObjectDestroyedAfterItsStateTouchesNothing)
{
    auto* owner = new QV::CLuaState();
    QV::CLuaState thread(*owner);
    // The pointer is kept from before the delete. Afterwards it serves just as a value to look up
    // and is not dereferenced here.
    lua_State* main = owner->MainState();
    delete owner;
    EXPECT_FALSE(qv_Lua_IsLiveState(main));
    thread.ClearSelfPointer(); // must not read the closed state
    EXPECT_EQ(thread.GetLuaThread(), nullptr);
}

TEST(LuaState, AllocatorFollowsTheLuaContract)
{
    void* block = qv_Lua_Alloc(nullptr, nullptr, 0, 24);
    ASSERT_NE(block, nullptr);
    static_cast<char*>(block)[23] = 'z';
    // Growing from 24 to 4000 bytes has to keep the old contents; byte 23 is the last one of the
    // old block. A new size of 0 frees the block and answers null.
    block = qv_Lua_Alloc(nullptr, block, 24, 4000);
    ASSERT_NE(block, nullptr);
    EXPECT_EQ(static_cast<char*>(block)[23], 'z');
    EXPECT_EQ(qv_Lua_Alloc(nullptr, block, 4000, 0), nullptr);
    EXPECT_EQ(qv_Lua_Alloc(nullptr, nullptr, 0, 0), nullptr);
}

TEST(LuaState, ForeignExceptionsInLoadAndCallFollowTheSwitch)
{
    qvtest::ScriptFixture script;
    script.Bind("native_throw", [](IStack&) -> int { throw 42; });
    lua_State* L = script.L;
    struct Case {
        bool catchForeign;
        const char* code;
    };
    // Both switch settings are tried with a plain call and with a script that guards the call
    // itself.
    const Case cases[] = {{true, "native_throw()"}, {false, "native_throw()"}, {true, "pcall(native_throw)"}, {false, "pcall(native_throw)"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.code) + (c.catchForeign ? " set" : " clear"));
        qv_Lua_CatchForeignExceptions = c.catchForeign;
        lua_settop(L, 0);
        ASSERT_EQ(luaL_loadstring(L, c.code), 0);
        const bool scriptCatches = std::string(c.code).rfind("pcall", 0) == 0;
        if (scriptCatches) {
            // A script's own pcall ends the foreign exception as an error of its own either way.
            EXPECT_EQ(qv_Lua_PCall(L, 0, 0, 0), 0);
        } else if (c.catchForeign) {
            // -1 lies outside Lua's own status codes, which are zero or positive.
            EXPECT_EQ(qv_Lua_PCall(L, 0, 0, 0), -1);
        } else {
            // The function threw an int, but what leaves the call is a const char*, so a handler
            // for int would not match.
            EXPECT_THROW(qv_Lua_PCall(L, 0, 0, 0), const char*);
        }
    }
    qv_Lua_CatchForeignExceptions = false;
    lua_settop(L, 0);
    EXPECT_EQ(script.Number("1 + 1"), 2);
}

} // namespace

// A script that stops the collector and allocates on is refused at the state's memory limit: its
// run fails with Lua's memory error, the state's count stays under the limit, and once the
// collector runs again the state is usable and its count falls back.
TEST(LuaState, AStateIsRefusedMemoryPastItsLimit)
{
    // The limit is set before the state is created and restored after the inner block has
    // destroyed it.
    const size_t saved = qv_Lua_GetMemoryLimit();
    constexpr size_t limit = size_t{16} << 20;
    qv_Lua_SetMemoryLimit(limit);
    {
        QV::CLuaState state;
        lua_State* L = state.GetLuaThread();
        luaL_openlibs(L);
        // Appending i makes each string different, so Lua cannot share them. At about 4000 bytes
        // apiece, 16 MiB is used up after roughly 4000 rounds, long before the loop ends.
        const char* hog = "collectgarbage('stop') local t = {} for i = 1, 1e9 do t[i] = string.rep('x', 4000) .. i end";
        ASSERT_EQ(luaL_loadstring(L, hog), 0);
        EXPECT_EQ(lua_pcall(L, 0, 0, 0), LUA_ERRMEM);
        lua_settop(L, 0);
        EXPECT_LE(state.MemoryUsed(), limit);
        // A count above half the limit shows that the script really filled the memory before it
        // was refused.
        EXPECT_GT(state.MemoryUsed(), limit / 2);
        // The script stopped the collector and that setting outlasts its run, so it is restarted
        // here. The table was a local of the failed chunk, so a full collection can free it.
        lua_gc(L, LUA_GCRESTART, 0);
        lua_gc(L, LUA_GCCOLLECT, 0);
        EXPECT_LT(state.MemoryUsed(), size_t{1} << 20);
        ASSERT_EQ(luaL_loadstring(L, "return 1 + 1"), 0);
        EXPECT_EQ(lua_pcall(L, 0, 1, 0), 0);
        EXPECT_EQ(lua_tointeger(L, -1), 2);
    }
    qv_Lua_SetMemoryLimit(saved);
}
