/*
 * Binds three small C++ classes into a Lua state through CLuaClass and checks what scripts can and
 * cannot do with the resulting proxies. The fixture fills the metatables first, Publish then puts
 * a proxy under a global name, and a script run against it leaves a status and an error text to
 * compare. The cases cover method dispatch, the check of declared against actual results, proxies
 * that are dead, swapped or of the wrong class, native exceptions, and calls by opcode. Error
 * texts are compared whole, so a change of wording in the binding shows up here.
 */
#include "engine/script/LuaClass.h"

#include "LuaTestUtil.h"
#include "engine/script/LuaObjectRef.h"

#include <gtest/gtest.h>

#include <new>
#include <stdexcept>
#include <string>
#include <utility>

namespace {

using qvtest::RaisedText;

// Each method drives one path of the binding: a correct call, a call without results, a wrong
// result count, a native exception and a metamethod. The methods hold no state, so one object can
// serve many calls in a test.
class Calc : public CLuaClass<Calc> {
public:
    int Add(IStack& s)
    {
        // Addition gives the same sum whichever argument is popped first, so the tests built on
        // Add do not check argument order.
        float a = 0, b = 0;
        s.PopScalar(a).PopScalar(b);
        s.PushScalar(a + b);
        return 1;
    }
    int Nop(IStack&) { return 0; }
    int TwoForOne(IStack& s)
    {
        // Two values are pushed but one is declared, which the binding must report as a parameter
        // mismatch instead of returning either value.
        s.PushS32(1).PushS32(2);
        return 1;
    }
    int Throw(IStack&) { throw std::runtime_error("native failure"); }
    int Name(IStack& s)
    {
        s.PushChars("calc");
        return 1;
    }
    static const char* LuaClassName() { return "__Calc"; }
    static const char* LuaGlobalName() { return "calc"; }
    static const LuaMethodEntry<Calc>* LuaMethods()
    {
        // The order matters: the opcode test expects Add at index 0 and Nop at index 1. The entry
        // with a null name ends the table, and "__tostring" lets a proxy be turned into the text
        // "calc".
        static const LuaMethodEntry<Calc> methods[] = {
            {"Add", &Calc::Add}, {"Nop", &Calc::Nop}, {"TwoForOne", &Calc::TwoForOne}, {"Throw", &Calc::Throw}, {"__tostring", &Calc::Name}, {nullptr}};
        return methods;
    }
};

// Supplies objects of the wrong class for the Calc checks. It has no global name, so tests publish
// it by Push and lua_setglobal.
class Other : public CLuaClass<Other> {
public:
    int Id(IStack& s)
    {
        s.PushS32(99);
        return 1;
    }
    static const char* LuaClassName() { return "__Other"; }
    static const LuaMethodEntry<Other>* LuaMethods()
    {
        static const LuaMethodEntry<Other> methods[] = {{"Id", &Other::Id}, {nullptr}};
        return methods;
    }
};

// A class with more methods than have thunks of their own: entry i answers i.
class Wide : public CLuaClass<Wide> {
public:
    // The script loop in the long-table test runs to 99 and names M97 directly, so a change here
    // has to be made there too.
    static constexpr int COUNT = 100;
    int Index(IStack& s)
    {
        s.PushS32(last);
        return 1;
    }
    static const char* LuaClassName() { return "__Wide"; }
    static const LuaMethodEntry<Wide>* LuaMethods();
    // Written by WideEntry just before Index reads it. The starting -1 lies outside 0 to 99, so it
    // can't pass for an entry's answer.
    int last = -1;
};

// Each index gets a function of its own, which records its number in the object; the answer
// therefore proves which table entry was reached.
template <int I>
int WideEntry(Wide& self, IStack& s)
{
    self.last = I;
    return self.Index(s);
}

template <int... I>
const LuaMethodEntry<Wide>* WideTable(std::integer_sequence<int, I...>)
{
    // The entries below keep c_str() pointers into these strings, so the strings must be static
    // and built before the table.
    static const std::string names[] = {("M" + std::to_string(I))...};
    // The member pointer is left null and the free function is given instead. For I = 3 the entry
    // is {"M3", nullptr, &WideEntry<3>}.
    static const LuaMethodEntry<Wide> methods[] = {{names[I].c_str(), nullptr, &WideEntry<I>}..., {nullptr}};
    return methods;
}

// Defined outside the class because WideEntry uses the members of a complete Wide. The sequence
// runs from 0 to COUNT - 1, here 99.
const LuaMethodEntry<Wide>* Wide::LuaMethods() { return WideTable(std::make_integer_sequence<int, COUNT>{}); }

class LuaClassTest : public ::testing::Test, public qvtest::ScriptFixture {
protected:
    void SetUp() override
    {
        qv_Lua_NewClassMetatable(L, Calc::LuaClassName());
        CLuaClass<Calc>::FillMetatable(L);
        qv_Lua_NewClassMetatable(L, Other::LuaClassName());
        CLuaClass<Other>::FillMetatable(L);
        // Filling a metatable must also take it off the stack; anything left behind would shift
        // the stack positions the tests rely on.
        ASSERT_EQ(lua_gettop(L), 0);
        // When the pop raises, the assignment is never reached and "taken" keeps its earlier
        // value; when it gives null, "taken" becomes null. Tests tell the two outcomes apart by
        // this.
        Bind("take_calc", [this](IStack& s) {
            Calc* c = nullptr;
            qv_Lua_PopTableObject(s, c);
            taken = c;
            return 0;
        });
    }
    void Publish(const char* name, Calc* c)
    {
        CLuaClass<Calc>::Push(L, c);
        lua_setglobal(L, name);
    }
    Calc* taken = nullptr;
};

TEST_F(LuaClassTest, MethodCallsAndTheirErrorTexts)
{
    Calc calc;
    Publish("obj", &calc);
    EXPECT_EQ(Number("obj:Add(2, 3)"), 5);
    struct Case {
        const char* code;
        const char* message; // null: only a failure is checked
        bool own = true;     // raised by the binding (with the position prefix), not by Lua itself
    };
    // In a '.' call the first argument takes the receiver's place, so obj.Add(2, 3) tries to index
    // 2. A string can be indexed but holds no object at [0], so 'x' gets as far as the binding's
    // own null check. Nop(1) fails because its argument is never popped, leaving one value where
    // none is declared.
    const Case cases[] = {
        // a receiver that cannot be indexed: the language's own error, raised inside the thunk
        {"obj.Add(2, 3)", "attempt to index a number value", false},
        {"obj.Add()", "attempt to index a nil value", false},
        {"obj.Add(5)", "attempt to index a number value", false},
        {"obj.Add('x', 3)", "Attempt to call null object (did you type '.' instead of ':') method Add in class __Calc?"},
        {"obj.Add({}, 3)", "Attempt to call null object (did you type '.' instead of ':') method Add in class __Calc?"},
        {"obj:TwoForOne()", "call parameter mismatch - too many or too few a parameter count declared, method TwoForOne in class __Calc"},
        {"obj:Nop(1)", "call parameter mismatch - too many or too few a parameter count declared, method Nop in class __Calc"},
        {"obj:Add(1)", " parameter mismatch or too few parameters [expected qvScalar]"},
        {"obj:Missing()", nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.code);
        EXPECT_NE(RunScript(c.code), 0);
        if (c.message) {
            EXPECT_EQ(lastError, c.own ? RaisedText(c.message) : std::string(c.message));
        }
    }
    EXPECT_EQ(Number("obj.Add(obj, 4, 5)"), 9); // a '.' call with the proxy passed explicitly
    EXPECT_EQ(Text("obj"), "calc");             // metamethods are bound too
}

TEST_F(LuaClassTest, OneProxyPerObjectAndAFreshOneAfterDeath)
{
    // Large enough and aligned for either class, so that both objects can live at the same address
    // one after the other. That is the case where a proxy found by address alone would be the
    // wrong one.
    alignas(Calc) alignas(Other) unsigned char storage[sizeof(Calc) > sizeof(Other) ? sizeof(Calc) : sizeof(Other)];
    Calc* calc = new (storage) Calc();
    Publish("a", calc);
    Publish("b", calc);
    EXPECT_EQ(Text("rawequal(a, b)"), "true");
    // A field set through one name and read through another shows that the proxy table itself is
    // shared, and later that the next object did not inherit it.
    ASSERT_EQ(RunScript("a.note = 'kept'"), 0);
    Publish("c", calc);
    EXPECT_EQ(Text("c.note"), "kept");

    // The destructor is called by hand because the object was built in place; the storage itself
    // stays valid for the next object.
    calc->~Calc();
    // The dead object's proxy is disarmed: the script holding it gets an error, not freed memory.
    EXPECT_NE(RunScript("a:Nop()"), 0);
    EXPECT_EQ(lastError, RaisedText("Attempt to call null object (did you type '.' instead of ':') method Nop in class __Calc?"));
    EXPECT_NE(RunScript("take_calc(a)"), 0);
    EXPECT_EQ(lastError, RaisedText("Invalid object reference passed to C++"));

    Other* other = new (storage) Other();
    CLuaClass<Other>::Push(L, other);
    lua_setglobal(L, "o");
    // Same address, different object: the proxy must be new, answer as Other and carry no "note".
    EXPECT_EQ(Text("rawequal(a, o)"), "false");
    EXPECT_EQ(Number("o:Id()"), 99);
    EXPECT_EQ(Text("o.note"), "nil");
    other->~Other();
}

TEST_F(LuaClassTest, ObjectPopsCheckFormAndClass)
{
    Calc calc;
    Other other;
    Publish("c", &calc);
    CLuaClass<Other>::Push(L, &other);
    lua_setglobal(L, "o");

    ASSERT_EQ(RunScript("take_calc(c)"), 0) << lastError;
    EXPECT_EQ(taken, &calc);
    struct Case {
        const char* code;
        bool raises;
    };
    const Case cases[] = {
        {"take_calc(o)", true},         // a proxy of another class
        {"take_calc({[0] = 5})", true}, // a table whose [0] holds no object
        {"take_calc({})", true},
        {"take_calc(nil)", false}, // another form: null, no error
        {"take_calc(7)", false},
        {"take_calc(c[0])", false}, // the bare userdata is not a table
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.code);
        // Preset to a non-null pointer so that "left alone by a raised error" and "set to null"
        // give different results.
        taken = &calc;
        const int status = RunScript(c.code);
        if (c.raises) {
            EXPECT_EQ(taken, &calc); // the pop raised before the body went on
            EXPECT_NE(status, 0);
            EXPECT_EQ(lastError, RaisedText("Invalid object reference passed to C++"));
        } else {
            EXPECT_EQ(status, 0) << lastError;
            EXPECT_EQ(taken, nullptr);
        }
    }
    // A method of one class called with another class's proxy never reaches the member.
    EXPECT_NE(RunScript("c.Add(o, 1, 2)"), 0);
    // The receiver is a live proxy, but of Other, so its class has to be checked before the
    // pointer is used as a Calc.
    EXPECT_EQ(lastError, RaisedText("Attempt to call null object (did you type '.' instead of ':') method Add in class __Calc?"));
}

TEST_F(LuaClassTest, AProxyWhoseUserdataWasReplacedIsRefused)
{
    Calc calc;
    Other other;
    int word = 0;
    struct Case {
        const char* name;
        void (*push)(lua_State* L, Other* other, int* word);
    };
    // Each push leaves exactly one value for lua_setglobal. The first takes the userdata out of an
    // Other proxy's [0] and removes the proxy from beneath it; the others are blocks that no class
    // of the binding made.
    const Case cases[] = {
        {"another class's userdata", [](lua_State* L, Other* o, int*) { CLuaClass<Other>::Push(L, o), lua_rawgeti(L, -1, 0), lua_remove(L, -2); }},
        {"a light userdata", [](lua_State* L, Other*, int* w) { lua_pushlightuserdata(L, w); }},
        {"a userdata of no size", [](lua_State* L, Other*, int*) { lua_newuserdata(L, 0); }},
        {"a userdata of one word", [](lua_State* L, Other*, int* w) { *static_cast<void**>(lua_newuserdata(L, sizeof(void*))) = w; }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Publish("c", &calc);
        c.push(L, &other, &word);
        lua_setglobal(L, "replacement");
        // rawset goes past any metamethod, so the proxy keeps its Calc metatable while its [0]
        // holds a foreign value.
        ASSERT_EQ(RunScript("rawset(c, 0, replacement)"), 0) << lastError;
        EXPECT_NE(RunScript("c:Nop()"), 0);
        EXPECT_EQ(lastError, RaisedText("Attempt to call null object (did you type '.' instead of ':') method Nop in class __Calc?"));
        taken = &calc;
        EXPECT_NE(RunScript("take_calc(c)"), 0);
        EXPECT_EQ(lastError, RaisedText("Invalid object reference passed to C++"));
        EXPECT_EQ(taken, &calc);
        // Forgetting the object touches only a block of its own.
        qv_Lua_ForgetObject(&calc, L);
    }
    // Two of the cases carry the address of "word"; a zero here shows that neither the checks nor
    // the forgetting wrote through it.
    EXPECT_EQ(word, 0);
    EXPECT_EQ(Number("replacement and 1"), 1);
}

TEST_F(LuaClassTest, EveryEntryOfALongMethodTableReachesItsMember)
{
    qv_Lua_NewClassMetatable(L, Wide::LuaClassName());
    CLuaClass<Wide>::FillMetatable(L);
    Wide wide;
    CLuaClass<Wide>::Push(L, &wide);
    lua_setglobal(L, "w");
    // Passing i as the second argument of assert makes the error name the entry that failed.
    ASSERT_EQ(RunScript("for i = 0, 99 do assert(w['M' .. i](w) == i, i) end"), 0) << lastError;
    Calc calc;
    Publish("c", &calc);
    // One method near each end of the table: the error text must name the method called, however
    // its entry is reached. The first call passes a Calc as receiver, the second leaves an
    // argument that Index does not pop.
    for (const char* method : {"M3", "M97"}) {
        EXPECT_NE(RunScript(std::string("w.") + method + "(c)"), 0);
        EXPECT_EQ(lastError, RaisedText(std::string("Attempt to call null object (did you type '.' instead of ':') method ") +
                                        method + " in class __Wide?"));
        EXPECT_NE(RunScript(std::string("w:") + method + "(1)"), 0);
        EXPECT_EQ(lastError, RaisedText(std::string("call parameter mismatch - too many or too few a parameter count "
                                                    "declared, method ") +
                                        method + " in class __Wide"));
    }
}

TEST_F(LuaClassTest, NativeExceptionInsideAProtectedCallFollowsTheSwitch)
{
    Calc calc;
    Publish("obj", &calc);
    // With the switch on, the exception ends as status -1; with it off, it leaves the call as a
    // const char* with a fixed text, and the text of the runtime_error is not passed on.
    qv_Lua_CatchForeignExceptions = true;
    EXPECT_EQ(RunScript("obj:Throw()"), -1);
    qv_Lua_CatchForeignExceptions = false;
    const char* caught = nullptr;
    try {
        RunScript("obj:Throw()");
    } catch (const char* text) {
        caught = text;
    }
    ASSERT_NE(caught, nullptr);
    EXPECT_STREQ(caught, "error somewhere within the lua");
    // Through the value stack's own calls as well.
    ASSERT_EQ(RunScript("function f() obj:Throw() end"), 0);
    lua_settop(L, 0);
    QV::CLuaStack stack(L);
    EXPECT_THROW(stack.CallGlobal("f"), const char*);
    qv_Lua_CatchForeignExceptions = true;
    // CallGlobal reports the caught failure as zero results, not as a negative status.
    EXPECT_EQ(stack.CallGlobal("f"), 0);
    qv_Lua_CatchForeignExceptions = false;
    // The state stays usable.
    EXPECT_EQ(Number("obj:Add(1, 1)"), 2);
}

int g_allocations = 0;
lua_Alloc g_inner = nullptr;
void* g_innerUser = nullptr;
void* CountingAlloc(void* user, void* block, size_t oldSize, size_t newSize)
{
    // Only growth counts: a new block or an enlarged one. Freeing (newSize 0) and shrinking pass
    // through uncounted.
    if (newSize > oldSize) ++g_allocations;
    return g_inner(user, block, oldSize, newSize);
}

TEST_F(LuaClassTest, PushingACachedProxyAllocatesNothing)
{
    Calc calc;
    // The first push may allocate, since it makes the proxy, so it happens before counting starts.
    CLuaClass<Calc>::Push(L, &calc);
    lua_settop(L, 0);
    // The inner allocator must be known before CountingAlloc is installed, because that forwards
    // every request to it.
    g_inner = lua_getallocf(L, &g_innerUser);
    lua_setallocf(L, &CountingAlloc, g_innerUser);
    g_allocations = 0;
    for (int i = 0; i < 1000; ++i) {
        CLuaClass<Calc>::Push(L, &calc);
        lua_pop(L, 1);
    }
    // The original allocator goes back before the check, so nothing after the loop is counted.
    lua_setallocf(L, g_inner, g_innerUser);
    EXPECT_EQ(g_allocations, 0);
}

TEST_F(LuaClassTest, RegisterPublishesTheObjectOrNil)
{
    lua_settop(L, 0);
    Calc calc;
    QV::CLuaStack stack(L);
    // The global's name comes from LuaGlobalName, here "calc". Registering null afterwards must
    // overwrite it with nil, not leave the old proxy in place.
    CLuaClass<Calc>::Register(stack, &calc);
    EXPECT_EQ(lua_gettop(L), 0);
    EXPECT_EQ(Number("calc:Add(1, 2)"), 3);
    CLuaClass<Calc>::Register(stack, nullptr);
    EXPECT_EQ(Text("calc"), "nil");
}

TEST_F(LuaClassTest, OpcodeIndexTakesTheFirstMethodOfEachName)
{
    // Opcodes map to positions in LuaMethods: 3 gives Nop at 1, while 5 and 6 both give Add at 0.
    // A name the class lacks (7) and an opcode not listed (0) both give -1.
    const qvLuaOpcodeName opcodes[] = {{3, "Nop"}, {5, "Add"}, {6, "Add"}, {7, "Unknown"}, {128, "BAD_OPCODE!"}};
    CLuaClass<Calc>::BuildMethodIndex(opcodes);
    EXPECT_EQ(CLuaClass<Calc>::OpcodeMethodIndex[3], 1);
    EXPECT_EQ(CLuaClass<Calc>::OpcodeMethodIndex[5], 0);
    EXPECT_EQ(CLuaClass<Calc>::OpcodeMethodIndex[6], 0);
    EXPECT_EQ(CLuaClass<Calc>::OpcodeMethodIndex[7], -1);
    EXPECT_EQ(CLuaClass<Calc>::OpcodeMethodIndex[0], -1);
    Calc calc;
    QV::CLuaStack stack(L);
    lua_settop(L, 0);
    stack.PushScalar(2).PushScalar(5);
    // No proxy is involved: the object is passed directly and the stack holds only the arguments.
    // Opcode 5 leads to Add, which pops 2 and 5 and leaves 7 in slot 1.
    EXPECT_EQ(CLuaClass<Calc>::CallOpcode(&calc, 5, stack), 1);
    EXPECT_STREQ(stack.ToString(1), "7");
}

} // namespace
