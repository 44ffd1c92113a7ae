/*
 * Checks the C++ view of a Lua stack from both sides: scripts call bound functions that pop their
 * arguments, and direct pushes are read back through Lua or through the stack itself. Pops consume
 * values from the front, so the first script argument comes out first, and a mismatch raises a
 * script error instead of returning. The GetAt calls leave the stack alone and count from 0, while
 * tests such as IsNil and ToString count from 1. The fixture's metatables must be registered
 * before vectors, matrices, colours or wide strings are pushed.
 */
#include "engine/script/LuaStack.h"

#include "LuaTestUtil.h"
#include "engine/script/LuaObjectCache.h"
#include "engine/script/LuaValueBoxes.h"
#include "engine/system/Log.h"
#include "engine/system/Memory.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>

namespace {

using qvtest::RaisedText;

// ScriptFixture is a base class, so its L exists before the member "stack" is initialised from it.
class LuaStackTest : public ::testing::Test, public qvtest::ScriptFixture {
protected:
    // Registers the classes the value stack pushes, with only the default collector.
    void RegisterBoxClass(const char* name, lua_CFunction collector)
    {
        // The new metatable is left on top of the stack. Pushing the collector moves it to index
        // -2, lua_setfield pops the function again, and the final pop removes the table.
        qv_Lua_NewClassMetatable(L, name);
        lua_pushcfunction(L, collector);
        lua_setfield(L, -2, "__gc");
        lua_pop(L, 1);
    }
    // The userdata holds a pointer to the box, not the box itself: the box is deleted here and Lua
    // frees the block that held the pointer. Box must match the type pushed under the class name,
    // or the delete would run on the wrong type.
    template <class Box>
    static int Collect(lua_State* thread)
    {
        void** block = static_cast<void**>(lua_touserdata(thread, 1));
        delete static_cast<Box*>(*block);
        return 0;
    }
    void SetUp() override
    {
        RegisterBoxClass("qvV3", &Collect<qvLuaV3Box>);
        RegisterBoxClass("qvM34", &Collect<qvLuaM34Box>);
        RegisterBoxClass("qvColour", &Collect<qvLuaColourBox>);
        RegisterBoxClass("widestr", &Collect<QV::CLuaWideString>);
    }
    QV::CLuaStack stack{L};
};

// ---- pops of script values: what each argument converts to, or the exact error --------------

struct PopCase {
    const char* argument; // a Lua expression
    const char* pop;      // which pop runs
    double expected;      // the popped value when ok
    const char* error;    // the bracketed type word when it must fail, else null
};

// Answers through a double so that one table can serve the different pops; a double holds every
// 32-bit integer and every float exactly. A pop that fails raises a script error and does not come
// back here. An unknown pop name gives NAN, which equals nothing, so a misspelt row fails its
// comparison.
double RunPop(IStack& s, const std::string& pop)
{
    if (pop == "S32") {
        int32_t v = 0;
        s.PopS32(v);
        return v;
    }
    if (pop == "U32") {
        uint32_t v = 0;
        s.PopU32(v);
        return v;
    }
    if (pop == "U8") {
        uint8_t v = 0;
        s.PopU8(v);
        return v;
    }
    if (pop == "S8") {
        int8_t v = 0;
        s.PopS8(v);
        return v;
    }
    if (pop == "U16") {
        uint16_t v = 0;
        s.PopU16(v);
        return v;
    }
    if (pop == "Scalar") {
        float v = 0;
        s.PopScalar(v);
        return v;
    }
    if (pop == "Double") {
        double v = 0;
        s.PopDouble(v);
        return v;
    }
    if (pop == "Bool") {
        bool v = false;
        s.PopBool(v);
        return v ? 1 : 0;
    }
    if (pop == "S16") {
        int16_t v = 0;
        s.PopS16(v);
        return v;
    }
    if (pop == "Text") {
        const char* v = nullptr;
        s.PopText(v);
        return v ? std::atof(v) : NAN;
    }
    if (pop == "TextCopy") {
        char* v = nullptr;
        // The copy belongs to the caller. It is read before it is freed with qv_Mem_Free.
        s.PopTextCopy(v);
        const double value = v ? std::atof(v) : NAN;
        qv_Mem_Free(v);
        return value;
    }
    if (pop == "Widestr") {
        std::wstring* v = nullptr;
        s.PopWidestr(v);
        // The length stands in for the text, since the result has to be a number.
        return v ? double(v->size()) : NAN;
    }
    // The table has this pop, Lump and Dyn only in rows that must fail, so the 0 they return is
    // not compared.
    if (pop == "Image") {
        qvImage* v = nullptr;
        s.PopImage(v);
        return 0;
    }
    if (pop == "Lump") {
        QV::Lump* v = nullptr;
        s.PopLump(v);
        return 0;
    }
    if (pop == "Dyn") {
        qvDynSimpleObject* v = nullptr;
        s.PopDynObject(v);
        return 0;
    }
    return NAN;
}

TEST_F(LuaStackTest, PopsConvertArgumentsOrRaiseTheExactMismatchText)
{
    // Integers keep their low bits: 300 - 256 = 44, 200 - 256 = -56 as signed 8 bits, 40000 -
    // 65536 = -25536 as signed 16 bits. Fractions are cut toward zero, so -3.9 gives -3, and a
    // number popped as Bool is cut first too: 0.5 becomes 0, hence false. A popped Double goes
    // through float precision, so 0.1 comes back as the double value of 0.1f.
    const PopCase cases[] = {
        {"'12'", "S32", 12, nullptr},
        {"'12'", "Scalar", 12, nullptr},
        {"' 0x10 '", "S32", 16, nullptr},
        {"-3.9", "S32", -3, nullptr},
        {"4294967295", "U32", 4294967295.0, nullptr},
        {"300", "U8", 44, nullptr}, // low 8 bits
        {"-1", "U16", 65535, nullptr},
        {"200", "S8", -56, nullptr},
        {"0.5", "Bool", 0, nullptr},
        {"2", "Bool", 1, nullptr},
        {"true", "Bool", 1, nullptr},
        {"0.1", "Double", static_cast<double>(0.1f), nullptr},
        {"'abc'", "S32", 0, "qvS32"},
        {"'abc'", "Scalar", 0, "qvScalar"},
        {"nil", "Double", 0, "qvDouble"},
        {"{}", "U32", 0, "qvU32"},
        {"'yes'", "Bool", 0, "qvBool"},
        {"", "Scalar", 0, "qvScalar"}, // no argument at all
        {"40000", "S16", -25536, nullptr},
        {"'x'", "S16", 0, "qvS16"},
        {"'x'", "U16", 0, "qvU16"},
        {"'x'", "S8", 0, "qvS8"},
        {"'x'", "U8", 0, "qvU8"},
        {"2.5", "Text", 2.5, nullptr}, // a number pops as its text
        {"{}", "Text", 0, "qvText&"},
        {"'7'", "TextCopy", 7, nullptr},
        {"nil", "TextCopy", 0, "qvText*"},
        {"'abc'", "Widestr", 0, "qvText&"}, // a Lua string is no "widestr"
        {"1", "Image", 0, "qvImage *"},
        {"1", "Lump", 0, "qvLump*"},
        {"1", "Dyn", 0, "qvDynSimpleObject *"},
    };
    for (const PopCase& c : cases) {
        // Both start at values no passing row expects, so a pop that did not run cannot be
        // mistaken for a good result.
        double popped = NAN;
        int left = -1;
        Bind("pop", [&](IStack& s) {
            popped = RunPop(s, c.pop);
            left = s.Size();
            return 0;
        });
        // An empty argument gives the script "pop()", which is the case of too few parameters.
        const int status = RunScript(std::string("pop(") + c.argument + ")");
        SCOPED_TRACE(std::string(c.argument) + " as " + c.pop);
        if (c.error) {
            EXPECT_NE(status, 0);
            EXPECT_EQ(lastError, RaisedText(qv_Lua_MismatchText(c.error)));
            // The message is spelt out once more because the line above takes its expectation from
            // the engine's own helper and would follow a change in it.
            EXPECT_EQ(lastError, RaisedText(std::string(" parameter mismatch or too few parameters [expected ") + c.error + "]"));
        } else {
            ASSERT_EQ(status, 0) << lastError;
            EXPECT_EQ(popped, c.expected);
            // A successful pop removes its argument, which leaves the bound function's stack
            // empty.
            EXPECT_EQ(left, 0);
        }
    }
}

TEST_F(LuaStackTest, ErrorCutsItsMessageTo511Characters)
{
    const std::string longText(600, 'x');
    Bind("fail", [&](IStack& s) -> int { s.Error("%s", longText.c_str()); });
    EXPECT_NE(RunScript("fail()"), 0);
    EXPECT_EQ(lastError, RaisedText(std::string(511, 'x')));
}

TEST_F(LuaStackTest, PushU32ReadsAsSignedAndNumbersWidenBySign)
{
    // lua_setglobal takes the top value, so the names are assigned from the last push back to the
    // first: "e" gets -2 and "a" the U32. The bits of 4294967295 read as a signed 32-bit number
    // are -1, while 250 and 65535 stay positive.
    stack.PushU32(4294967295u).PushS8(-5).PushU8(250).PushU16(65535).PushS16(-2);
    lua_setglobal(L, "e");
    lua_setglobal(L, "d");
    lua_setglobal(L, "c");
    lua_setglobal(L, "b");
    lua_setglobal(L, "a");
    EXPECT_EQ(Number("a"), -1);
    EXPECT_EQ(Number("b"), -5);
    EXPECT_EQ(Number("c"), 250);
    EXPECT_EQ(Number("d"), 65535);
    EXPECT_EQ(Number("e"), -2);
}

TEST_F(LuaStackTest, GetsLeaveTheStackAndReportFailure)
{
    lua_pushnumber(L, 0.1);
    lua_pushstring(L, "7");
    double d = 0;
    int32_t i = 0;
    bool b = true;
    // Position 0 is the number pushed first and position 1 the string "7". The double is read with
    // float precision, hence 0.100000001490116.
    EXPECT_TRUE(stack.GetAtDouble(0, &d));
    EXPECT_NEAR(d, 0.100000001490116, 1e-15);
    EXPECT_TRUE(stack.GetAtS32(1, &i));
    EXPECT_EQ(i, 7);
    EXPECT_FALSE(stack.GetAtS32(2, &i)); // beyond the stack
    // A negative position is refused here and does not count from the top as it would in plain
    // Lua.
    EXPECT_FALSE(stack.GetAtS32(-1, &i));
    EXPECT_FALSE(stack.GetAtS32(0, nullptr));
    EXPECT_EQ(stack.Size(), 2);

    stack.SetGlobalS32("n", 3);
    // "n" holds the number 3, which PopBool would accept as true; the get by name does not.
    EXPECT_FALSE(stack.GetGlobalBool("n", &b)); // only booleans convert by name
    EXPECT_FALSE(stack.GetGlobalS32(nullptr, &i));
    EXPECT_TRUE(stack.GetGlobalS32("n", &i));
    EXPECT_EQ(i, 3);
    const char* chars = nullptr;
    EXPECT_TRUE(stack.GetGlobalChars("n", &chars));
    EXPECT_STREQ(chars, "3");
    char* copy = nullptr;
    // The copy belongs to the caller and is released with qv_Mem_Free.
    EXPECT_TRUE(stack.GetAtString(1, &copy));
    EXPECT_STREQ(copy, "7");
    qv_Mem_Free(copy);
    EXPECT_EQ(stack.Size(), 2);
}

TEST_F(LuaStackTest, ColourFromNumbersIsQuantisedAndFromAnObjectExact)
{
    struct Case {
        const char* args;
        float r, g, b, a;
    };
    const float unit = 1.0f / 255.0f;
    // A component up to 1 is a fraction of full intensity, a larger one a value out of 255, so 1
    // means full and not 1/255. The result is cut to whole steps: 0.5 * 255 = 127.5 gives 127, and
    // 0.25 * 255 = 63.75 gives 63.
    const Case cases[] = {
        {"255, 128, 0, 1", 1.0f, 128 * unit, 0.0f, 1.0f},
        {"0.5, 0.5, 0.5, 0.5", 127 * unit, 127 * unit, 127 * unit, 127 * unit},
        {"1, 0, 0.25, 255", 1.0f, 0.0f, 63 * unit, 1.0f},
    };
    for (const Case& c : cases) {
        QV::FloatColour colour;
        Bind("colour", [&](IStack& s) { s.PopColour(colour); return 0; });
        ASSERT_EQ(RunScript(std::string("colour(") + c.args + ")"), 0) << lastError;
        SCOPED_TRACE(c.args);
        EXPECT_EQ(colour.r, c.r);
        EXPECT_EQ(colour.g, c.g);
        EXPECT_EQ(colour.b, c.b);
        EXPECT_EQ(colour.a, c.a);
    }
    // A colour object skips the steps of 1/255. Quantised, 0.123 * 255 = 31.365 would have become
    // 31/255, about 0.1216.
    QV::FloatColour source(0.3f, 0.6f, 0.9f, 0.123f);
    stack.PushColour(source);
    QV::FloatColour copy;
    stack.PopColour(copy);
    EXPECT_EQ(copy.r, 0.3f);
    EXPECT_EQ(copy.a, 0.123f);
}

TEST_F(LuaStackTest, VectorsAndMatricesPopFromObjectsOrNumbers)
{
    qvV3 v{};
    qvM34 m{};
    Bind("v3", [&](IStack& s) { s.PopV3(v); return 0; });
    Bind("m34", [&](IStack& s) { s.PopM34(m); return 0; });
    ASSERT_EQ(RunScript("v3(1, 2, 3)"), 0) << lastError;
    EXPECT_EQ(v.z, 3.0f);
    // The numbers fill the matrix vector by vector, beginning with X and ending with P, so the
    // first lands in X.x and the twelfth in P.z.
    ASSERT_EQ(RunScript("m34(1,2,3, 4,5,6, 7,8,9, 10,11,12)"), 0) << lastError;
    EXPECT_EQ(m.X.x, 1.0f);
    EXPECT_EQ(m.P.z, 12.0f);
    // The third component is missing, and the error names the scalar being popped, not the vector.
    EXPECT_NE(RunScript("v3(1, 2)"), 0);
    EXPECT_EQ(lastError, RaisedText(qv_Lua_MismatchText("qvScalar")));

    // An object argument, pushed by reference, aliases native storage.
    qvV3 native{7, 8, 9};
    stack.PushV3Ref(native);
    lua_setglobal(L, "obj");
    ASSERT_EQ(RunScript("v3(obj)"), 0) << lastError;
    EXPECT_EQ(v.x, 7.0f);
    // A matrix given as four vectors.
    qvV3 rows[2] = {{1, 0, 0}, {0, 1, 0}};
    // The pair arrives as two separate values with the second on top, so "ry" is taken off before
    // "rx".
    stack.PushV3Pair(rows);
    lua_setglobal(L, "ry");
    lua_setglobal(L, "rx");
    // Each vector of the matrix is popped on its own, so objects and number triples can be mixed
    // in one call.
    ASSERT_EQ(RunScript("m34(rx, ry, 0,0,1, obj)"), 0) << lastError;
    EXPECT_EQ(m.Y.y, 1.0f);
    EXPECT_EQ(m.P.x, 7.0f);
}

TEST_F(LuaStackTest, WideStringsRoundTripAndPositionGetsLeaveTheStack)
{
    lua_pushnumber(L, 5);
    stack.PushWideStringAsWidestr(L"k\u00e9y");
    std::wstring* text = nullptr;
    EXPECT_FALSE(stack.GetAtWidestr(0, &text));
    ASSERT_TRUE(stack.GetAtWidestr(1, &text));
    EXPECT_EQ(*text, L"k\u00e9y");
    EXPECT_EQ(stack.Size(), 2);
    // This is the same value as position 1 above, because IsWidestr counts from 1.
    EXPECT_TRUE(stack.IsWidestr(2));
    // Drop removes the number at the front, which leaves the wide string as the next value to pop.
    stack.Drop(1);
    std::wstring out;
    stack.PopWideString(out);
    EXPECT_EQ(out, L"k\u00e9y");

    // Localised text: no text table means the key is marked missing.
    EXPECT_FALSE(stack.PushLocalisedTextChars("UI_OK"));
    stack.PopWideString(out);
    EXPECT_EQ(out, L"UI_OK** MISSING ** - ");
    // This lookup answers true for every key, also when the text is empty. An empty text is
    // treated like a missing one, as the "EMPTY" key shows.
    qv_Lua_SetTextLookup([](const std::wstring& key, std::wstring* t) {
        *t = key == L"UI_OK" ? L"OK" : L"";
        return true;
    });
    EXPECT_TRUE(stack.PushLocalisedText(L"UI_OK"));
    stack.PopWideString(out);
    EXPECT_EQ(out, L"OK");
    EXPECT_FALSE(stack.PushLocalisedText(L"EMPTY"));
    stack.PopWideString(out);
    EXPECT_EQ(out, L"EMPTY** MISSING ** - ");
    // The lookup is not tied to this stack, so it is removed again before other tests run.
    qv_Lua_SetTextLookup(nullptr);
}

TEST_F(LuaStackTest, StackMovesAndTypeTests)
{
    stack.PushS32(1).PushS32(2);
    // Dropping more values than the stack holds empties it.
    stack.Drop(5);
    EXPECT_EQ(stack.Size(), 0);
    stack.PushS32(1).PushS32(2);
    // A position beyond the stack is not nil, so an absent value can be told from a nil one.
    EXPECT_FALSE(stack.IsNil(3));
    EXPECT_TRUE(stack.PushGlobal("undefined_global"));
    // The nil from PushGlobal is expected at index 1, although the two numbers were pushed before
    // it.
    EXPECT_TRUE(stack.IsNil(1));
    EXPECT_EQ(stack.Size(), 3);
    stack.Clear();
    // Concatenating zero values pushes an empty string, as in Lua itself.
    stack.Concat(0);
    EXPECT_STREQ(stack.ToString(1), "");
    stack.Clear();
    stack.PushS32(1).PushS32(2).PushS32(3).PushS32(4);
    stack.InsertAtFront(2); // 3 4 1 2
    EXPECT_STREQ(stack.ToString(1), "3");
    EXPECT_STREQ(stack.ToString(4), "2");
    int dummy = 0;
    stack.PushLightUserData(&dummy);
    EXPECT_FALSE(stack.IsUserType("qvV3", -1)); // no metatable
    EXPECT_TRUE(stack.IsUserData(-1));
    EXPECT_TRUE(stack.IsSameObject(&dummy, -1));
    EXPECT_EQ(stack.Size(), 5);
    stack.Clear();
    // A table carrying an object in its field [0] passes the test of that object's class.
    lua_newtable(L);
    stack.PushV3(qvV3{1, 2, 3});
    // lua_rawseti pops the object, so the table is alone on the stack and the size stays 1 after
    // the tests.
    lua_rawseti(L, -2, 0);
    EXPECT_TRUE(stack.IsUserType("qvV3", 1));
    EXPECT_FALSE(stack.IsUserType("qvM34", 1));
    EXPECT_FALSE(stack.IsUserType("qvV3", 2)); // beyond the stack
    EXPECT_EQ(stack.Size(), 1);
    stack.Clear();

    QV::CLuaState other(stack);
    other.PushS32(9);
    // MoveTo takes values from its argument into this stack, the reverse of what its name
    // suggests. Two are asked for while "other" holds one, so nothing moves.
    stack.MoveTo(other, 2); // more than it holds: nothing
    EXPECT_EQ(stack.Size(), 0);
    EXPECT_EQ(other.Size(), 1);
    stack.PushS32(1);
    // The 9 from "other" goes in front of the 1 already here.
    stack.MoveTo(other, 1);
    EXPECT_EQ(other.Size(), 0);
    EXPECT_STREQ(stack.ToString(1), "9");
    EXPECT_STREQ(stack.ToString(2), "1");
}

TEST_F(LuaStackTest, CallsReportFailuresAndReturnNothing)
{
    ASSERT_EQ(RunScript("printed = {} function print(t) printed[#printed + 1] = t end"
                        " function add(a, b) return a + b end"
                        " function boom() error('bad thing') end"
                        " menus = { frontend = { main = { go = function(x) return x * 2 end } } }"
                        " notfn = 3"),
              0);
    stack.Clear();
    EXPECT_EQ(stack.CallGlobal("notfn"), 0);
    EXPECT_EQ(Number("#printed"), 0);
    stack.PushS32(2).PushS32(3);
    // The return value is the number of results the call left on the stack, so 0 covers both a
    // failure and a call that returns nothing.
    ASSERT_EQ(stack.CallGlobal("add"), 1);
    EXPECT_STREQ(stack.ToString(1), "5");
    stack.Clear();
    const std::string logPath = ::testing::TempDir() + "LuaStack_script_log.txt";
    ASSERT_TRUE(qv_ScriptLog_SetPath(logPath.c_str()));
    stack.PushS32(1);
    EXPECT_EQ(stack.CallGlobal("boom"), 0);
    // The argument pushed for the failed call is gone as well.
    EXPECT_EQ(stack.Size(), 0);
    EXPECT_EQ(Text("printed[1]"), "t:1: bad thing");
    // The log is closed before it is read so that the written line has reached the file.
    qv_ScriptLog_Close();
    std::ifstream log(logPath);
    std::string line;
    std::getline(log, line);
    EXPECT_EQ(line, "[lua] t:1: bad thing");
    log.close();
    qv_ScriptLog_SetPath(nullptr);
    std::remove(logPath.c_str());
    stack.PushS32(21);
    ASSERT_EQ(stack.CallModuleFunction("menus.frontend.main", "go"), 1);
    EXPECT_STREQ(stack.ToString(1), "42");
    stack.Clear();
    EXPECT_EQ(stack.CallModuleFunction("nosuch.module", "go"), 0);
    EXPECT_EQ(Text("printed[2]"), "module not found");
    EXPECT_FALSE(stack.HasModuleFunction("menus.frontend.main", "stop"));
    EXPECT_TRUE(stack.HasModuleFunction("menus.frontend.main", "go"));

    // Asking twice for the same function gives two separate references, so releasing the first
    // must leave the second callable. Zero means no reference: it is the answer for a
    // non-function, and CallRef(0) calls nothing.
    const int first = stack.RefGlobalFunction("add");
    const int second = stack.RefGlobalFunction("add");
    EXPECT_NE(first, 0);
    EXPECT_NE(first, second);
    EXPECT_EQ(stack.ReleaseRef(first), 0);
    stack.PushS32(1).PushS32(1);
    EXPECT_EQ(stack.CallRef(second), 1);
    EXPECT_STREQ(stack.ToString(1), "2");
    stack.Clear();
    EXPECT_EQ(stack.RefGlobalFunction("notfn"), 0);
    EXPECT_EQ(stack.CallRef(0), 0);
}

TEST_F(LuaStackTest, DottedPathParentAndValueText)
{
    ASSERT_EQ(RunScript("a = { b = { c = 1 } }"), 0);
    // The parent table is left on the stack and the name of the last part is returned. When the
    // path breaks off earlier, the answer is null and a nil is on the stack instead.
    const char* last = qv_Lua_GetPathParent("a.b.c", L);
    ASSERT_NE(last, nullptr);
    EXPECT_STREQ(last, "c");
    EXPECT_TRUE(lua_istable(L, -1));
    lua_settop(L, 0);
    EXPECT_EQ(qv_Lua_GetPathParent("x.y.z", L), nullptr);
    EXPECT_TRUE(lua_isnil(L, -1));
    lua_settop(L, 0);
    qv_Lua_GetPath("a.b.c.d", L); // walking into a number ends as nil
    EXPECT_TRUE(lua_isnil(L, -1));
    lua_settop(L, 0);

    lua_pushnumber(L, 12);
    // qv_Lua_ValueText reads the value just below the top, so a nil is pushed to stand above the
    // one under test.
    lua_pushnil(L);
    EXPECT_EQ(qv_Lua_ValueText(L), "12");
    // lua_tolstring turns a number on the stack into a string, which would confuse lua_next if
    // that number were a table key.
    EXPECT_EQ(lua_type(L, -2), LUA_TNUMBER); // not converted in place
    lua_settop(L, 0);
    lua_pushstring(L, std::string(300, 'q').c_str());
    lua_pushnil(L);
    // Long text is cut: 300 characters come back as 127.
    EXPECT_EQ(qv_Lua_ValueText(L).size(), 127u);
    lua_settop(L, 0);
}

} // namespace
