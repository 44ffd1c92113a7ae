/*
 * Checks how a native class becomes a script type: construction from a script, dispatch of methods
 * and operators, refusal of foreign values, and deletion by the collector. Counter is owned by its
 * script values and counts its live instances in a global, while Shared brings its own collector
 * so that native code keeps its objects. SetUp registers both classes before each test, because
 * the scripts call Counter() and Shared() by name.
 */
#include "engine/script/LuaType.h"

#include "LuaTestUtil.h"
#include "engine/script/LuaObjectRef.h"

#include <gtest/gtest.h>

namespace {

using qvtest::RaisedText;

int g_alive = 0;

struct Counter {
    Counter() { ++g_alive; }
    ~Counter() { --g_alive; }
    int value = 10;

    int Get(IStack& s)
    {
        s.PushS32(value);
        return 1;
    }
    // Both operand orders: a light userdata of this object first when it was the right operand.
    int Add(IStack& s)
    {
        int32_t other = 0;
        // For 5 + a the stack holds the pointer and then 5, so the pointer is popped first; for a
        // + 5 it holds just the 5. Both give 10 + 5 = 15.
        if (s.GetAtPointer(0, nullptr) || lua_islightuserdata(s.GetLuaThread(), 1)) {
            void* self = nullptr;
            s.PopPointer(self);
        }
        s.PopS32(other);
        s.PushS32(value + other);
        return 1;
    }
    int Field(IStack& s)
    {
        const char* key = nullptr;
        s.PopText(key);
        s.PushChars((std::string("field:") + key).c_str());
        return 1;
    }
    static const char* LuaClassName() { return "Counter"; }
    static const LuaMethodEntry<Counter>* LuaMethods()
    {
        // The entry with a null name ends the list. Metamethods such as "__add" and "__index" go
        // in the same list as plain methods.
        static const LuaMethodEntry<Counter> methods[] = {
            {"Get", &Counter::Get}, {"__add", &Counter::Add}, {"__index", &Counter::Field}, {nullptr}};
        return methods;
    }
};

struct Shared {
    static const char* LuaClassName() { return "Shared"; }
    static int Keep(Shared&, IStack&) { return 0; } // own collector: native code owns these
    static const LuaMethodEntry<Shared>* LuaMethods()
    {
        // The method is null and the function stands in the third place: it gets the object and
        // the stack, and here it deletes nothing.
        static const LuaMethodEntry<Shared> methods[] = {{"__gc", nullptr, &Shared::Keep}, {nullptr}};
        return methods;
    }
};

class LuaTypeTest : public ::testing::Test, public qvtest::ScriptFixture {
protected:
    void SetUp() override
    {
        // The count is global, so what an earlier test left must not leak into this one.
        g_alive = 0;
        CLuaType<Counter>::Register(L);
        CLuaType<Shared>::Register(L);
        ASSERT_EQ(lua_gettop(L), 0);
    }
};

TEST_F(LuaTypeTest, ValuesDispatchMethodsOperatorsAndIndex)
{
    ASSERT_EQ(RunScript("a = Counter() b = Counter()"), 0) << lastError;
    EXPECT_EQ(g_alive, 2);
    EXPECT_EQ(Text("rawequal(a, b)"), "false");
    EXPECT_EQ(Number("a:Get()"), 10);
    EXPECT_EQ(Number("a + 5"), 15);
    EXPECT_EQ(Number("5 + a"), 15);
    EXPECT_EQ(Text("a.colour"), "field:colour"); // the class's own "__index" gets the key alone
    EXPECT_EQ(Text("a.___typename"), "Counter");
    EXPECT_EQ(Number("a.__0"), 2);

    Shared native; // its class keeps native objects: two values may show one object
    CLuaType<Shared>::NewUserData(L, &native);
    CLuaType<Shared>::NewUserData(L, &native);
    EXPECT_FALSE(lua_rawequal(L, -1, -2));
    lua_settop(L, 0);
    QV::CLuaStack stack(L);
    CLuaType<Counter>::PushOrNil(stack, nullptr);
    EXPECT_TRUE(lua_isnil(L, -1));
    lua_settop(L, 0);
}

TEST_F(LuaTypeTest, MetamethodsRefuseValuesOfAnotherClass)
{
    ASSERT_EQ(RunScript("a = Counter() s = Shared()"), 0) << lastError;
    struct Case {
        const char* code;
        const char* message;
    };
    // Taking the functions from the metatable lets the script choose the first argument itself. In
    // the last case the object is right, but Get takes no arguments and the extra 1 is left over.
    const Case cases[] = {
        {"getmetatable(a).__add(s, 1)", "Attempt to call null object (did you type '.' instead of ':') ?"},
        {"getmetatable(a).Get(s)", "Attempt to call null object (did you type '.' instead of ':') ?"},
        {"getmetatable(a).Get()", "Attempt to call null object (did you type '.' instead of ':') ?"},
        {"getmetatable(a).Get(a, 1)", "call parameter mismatch - too many or too few a parameter count declared in call back"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.code);
        EXPECT_NE(RunScript(c.code), 0);
        EXPECT_EQ(lastError, RaisedText(c.message));
    }
    // Unlike the cases above, a lookup on a foreign value yields nil and raises nothing.
    EXPECT_EQ(Text("getmetatable(a).__index(s, 'x')"), "nil");
    Bind("take_counter", [](IStack& s) {
        Counter* c = nullptr;
        qv_Lua_PopObject(s, c);
        s.PushBool(c != nullptr);
        return 1;
    });
    EXPECT_EQ(Text("take_counter(a)"), "true");
    EXPECT_NE(RunScript("take_counter(s)"), 0);
    EXPECT_EQ(lastError, RaisedText("Invalid object reference passed to C++"));
}

TEST_F(LuaTypeTest, CollectorDeletesOwnedObjectsOnce)
{
    ASSERT_EQ(RunScript("a = Counter() a = nil"), 0);
    lua_gc(L, LUA_GCCOLLECT, 0);
    EXPECT_EQ(g_alive, 0);
    // Calling __gc by hand deletes the object while b still refers to its value, which the next
    // lines use and then collect.
    ASSERT_EQ(RunScript("b = Counter() getmetatable(b).__gc(b)"), 0) << lastError;
    EXPECT_EQ(g_alive, 0);
    EXPECT_NE(RunScript("b:Get()"), 0); // its object is gone: an error, not a freed read
    ASSERT_EQ(RunScript("b = nil"), 0);
    lua_gc(L, LUA_GCCOLLECT, 0); // the real collection frees nothing twice
    EXPECT_EQ(g_alive, 0);

    Shared shared;
    CLuaType<Shared>::NewUserData(L, &shared);
    lua_settop(L, 0);
    lua_gc(L, LUA_GCCOLLECT, 0); // own "__gc": the native object stays
    SUCCEED();
}

} // namespace
