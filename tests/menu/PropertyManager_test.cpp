// Property tables: the kinds and their conversions, change marks, and the script view of the
// user table with its read-only tooltip table.
#include "engine/script/Lua.h"
#include "engine/script/LuaState.h"
#include "engine/system/Thread.h"
#include "menu/system/Lube.h"
#include "menu/system/PropertyManager.h"

#include <gtest/gtest.h>

#include <lua.hpp>

#include <cstring>
#include <memory>
#include <string>

namespace {

using QV::CLubeProperties;
using QV::CLubeProperty;
using QV::LubePropertyKind;

// The source reports a count of zero, so there is no valid index to ask a name for and NoName can
// answer with an empty string.
int NoControls() { return 0; }
const char* NoName(int) { return ""; }

// Googletest builds a new fixture for each test, so a test starts with its own CLube and a fresh
// user table. Tests write from one side, Lua text or C++, and usually check from the other.
class PropertyScripts : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The main thread is recorded before the CLube is built, and the control source is set
        // before Initialise runs.
        qv_Thread_RecordMainThread();
        lube = std::make_unique<QV::CLube>();
        lube->SetControlSource(&NoControls, &NoName);
        lube->Initialise();
    }
    // Runs a chunk and returns its first result as Lua's tostring gives it, so tests compare text:
    // true gives "true", a missing value "nil". A chunk without a return also gives "nil", since
    // one result is asked for. A compile or run error does not fail the test here; it comes back
    // as "ERR:" and the message.
    std::string Eval(const std::string& code)
    {
        lua_State* L = lube->ScriptContext().Thread();
        // An empty stack puts the chunk's result at index 1, where the lua_insert below counts on
        // finding it.
        lua_settop(L, 0);
        int status = luaL_loadbuffer(L, code.data(), code.size(), "=probe");
        if (status == 0) status = qv_Lua_PCall(L, 0, 1, 0);
        std::string out;
        if (status != 0) {
            out = std::string("ERR:") + (lua_isstring(L, -1) ? lua_tostring(L, -1) : "?");
        } else {
            lua_getglobal(L, "tostring");
            // The stack holds the result and then tostring; moving the function to the bottom
            // gives lua_call the order it needs, function first and argument above.
            lua_insert(L, 1);
            lua_call(L, 1, 1);
            out = lua_isstring(L, -1) ? lua_tostring(L, -1) : "?";
        }
        // The text has been copied into out by now, which matters because Lua may collect the
        // string once it leaves the stack.
        lua_settop(L, 0);
        return out;
    }
    CLubeProperties& User() { return lube->UserProperties(); }
    std::unique_ptr<QV::CLube> lube;
};

TEST_F(PropertyScripts, ScriptWritesStoreByType)
{
    struct Case {
        const char* assignment;
        const char* name;
        LubePropertyKind kind;
        float number;
        // Expected text when Lua reads the value back. For the wide row, Lua's decimal escape \228
        // is the byte 0xE4, and tostring gives that single byte back.
        const char* readBack;
    };
    // The rows run in order on one table. A string that is a number as a whole, spaces and
    // exponent included, is stored as Scalar: '  -12.5e1 ' becomes -125. '12abc' stays Text,
    // though GetFloat still reads its leading 12. The second row leaves x at 2.5 for the check
    // after the loop.
    const Case cases[] = {
        {"properties.x = '5'", "x", LubePropertyKind::Scalar, 5.0f, "5"},
        {"properties.x = 2.5", "x", LubePropertyKind::Scalar, 2.5f, "2.5"},
        {"properties.flag = true", "flag", LubePropertyKind::Bool, 1.0f, "true"},
        {"properties.name = 'abc'", "name", LubePropertyKind::Text, 0.0f, "abc"},
        {"properties.wide = widestr('w\\228')", "wide", LubePropertyKind::String, 0.0f, "w\xE4"},
        {"properties.name = '  -12.5e1 '", "name", LubePropertyKind::Scalar, -125.0f, "-125"},
        {"properties.name = '12abc'", "name", LubePropertyKind::Text, 12.0f, "12abc"},
    };
    for (const Case& c : cases) {
        // An assignment yields no value, so the added return shows that it ran; a failed write
        // would give an "ERR:" text instead.
        ASSERT_EQ(Eval(std::string(c.assignment) + " return true"), "true") << c.assignment;
        CLubeProperty* property = User().FindProperty(c.name);
        ASSERT_NE(property, nullptr) << c.assignment;
        EXPECT_EQ(property->GetKind(), c.kind) << c.assignment;
        EXPECT_EQ(property->GetFloat(), c.number) << c.assignment;
        EXPECT_EQ(Eval(std::string("return tostring(properties.") + c.name + ")"), c.readBack) << c.assignment;
    }
    // Tables and functions are no property values: the property stays as it was.
    Eval("properties.x = {}");
    // 2.5 is what the second row stored.
    EXPECT_EQ(User().FindProperty("x")->GetFloat(), 2.5f);
    // nil removes; reading a missing property creates nothing.
    const std::string before = Eval("return #properties");
    Eval("properties.x = nil");
    EXPECT_EQ(User().FindProperty("x"), nullptr);
    // The count is compared with the earlier one because the table also holds entries the test did
    // not make, such as tooltip.
    EXPECT_EQ(std::stoi(Eval("return #properties")), std::stoi(before) - 1);
    EXPECT_EQ(Eval("return properties.never_set"), "nil");
    // FindProperty returns null for a missing name, while GetProperty creates the entry, so the
    // check itself must use FindProperty.
    EXPECT_EQ(User().FindProperty("never_set"), nullptr);
}

// Script keys are remembered by address: removals, program-side changes, many keys sharing the
// remembered slots and keys whose strings were collected and made again all read the table as it is.
TEST_F(PropertyScripts, RememberedKeysFollowTheTable)
{
    // The sum is 40 * 41 / 2 = 820.
    EXPECT_EQ(Eval("local s = 0 for i = 1, 40 do properties['k' .. i] = i end "
                   "for i = 1, 40 do s = s + properties['k' .. i] end return s"),
              "820");
    EXPECT_EQ(Eval("properties.k1 = nil return properties.k1"), "nil");
    EXPECT_EQ(Eval("properties.k1 = 7 return properties.k1"), "7");
    // This removal does not pass through a script, so the key remembered from the loops above has
    // to be found out of date at the next read.
    User().RemoveProperty("k2");
    EXPECT_EQ(Eval("return properties.k2"), "nil");
    User().GetProperty("k3")->SetFloat(30.0f);
    EXPECT_EQ(Eval("return properties.k3"), "30");
    // Strings collected between reads: the next key text may land at a remembered address.
    EXPECT_EQ(Eval("local n = 0 for round = 1, 20 do collectgarbage() "
                   "for i = 4, 40 do if properties[string.format('k%d', i)] == i then n = n + 1 end end end "
                   "return n"),
              "740");
    EXPECT_EQ(Eval("return properties['k4\\0tail']"), "4"); // the name ends at its terminator
    User().Clear();
    EXPECT_EQ(Eval("return properties.k5"), "nil");
}

TEST_F(PropertyScripts, ProgramValuesReachScripts)
{
    User().GetProperty("u")->SetU32(7);
    User().GetProperty("s")->SetS32(-3);
    User().GetProperty("f")->SetFloat(0.25f);
    // A null text reads as an empty string in Lua, not as nil.
    User().GetProperty("t")->SetText(nullptr);
    User().GetProperty("w")->SetString(L"Hello");
    // GetProperty alone creates an entry without a value, which a script sees as nil, just like a
    // missing one.
    User().GetProperty("n");
    EXPECT_EQ(Eval("return properties.u + properties.s"), "4");
    EXPECT_EQ(Eval("return properties.f"), "0.25");
    EXPECT_EQ(Eval("return properties.t == ''"), "true");
    EXPECT_EQ(Eval("return tostring(properties.w)"), "Hello");
    EXPECT_EQ(Eval("return properties.n"), "nil");
    EXPECT_EQ(Eval("return properties[1]"), "nil");
}

TEST_F(PropertyScripts, TooltipTableIsReadOnly)
{
    EXPECT_EQ(Eval("return properties.tooltip.active"), "false");
    EXPECT_EQ(Eval("return properties.tooltip.tag"), "No tip");
    // Eval turns the Lua error into text, so searching for the phrase works whatever position Lua
    // puts before it.
    for (const char* write : {"properties.tooltip.tag = 1", "properties.tooltip.active = true"})
        EXPECT_NE(Eval(write).find("Attempt to write to read only property table"), std::string::npos) << write;
    EXPECT_EQ(Eval("return properties.tooltip.tag"), "No tip");
    // The program may still write it, and is_changed of the nested table sees it.
    User().ClearChanged();
    EXPECT_EQ(Eval("return properties:is_changed('tooltip')"), "false");
    // The user table holds this table as its "tooltip" entry, so one changed tag shows in the
    // named test, in the test without a name and in AnyChanged. ClearChanged on the outer table
    // clears the inner marks too.
    lube->TooltipProperties().GetProperty("tag")->SetText("Deck");
    EXPECT_EQ(Eval("return properties:is_changed('tooltip')"), "true");
    EXPECT_EQ(Eval("return properties:is_changed()"), "true");
    EXPECT_TRUE(User().AnyChanged());
    User().ClearChanged();
    EXPECT_FALSE(User().AnyChanged());
    EXPECT_FALSE(lube->TooltipProperties().AnyChanged());
}

TEST_F(PropertyScripts, ChangeMarks)
{
    Eval("properties.v = 3");
    User().ClearChanged();
    // Marks are cleared between the two writes, so what is_changed reports can come only from the
    // second.
    Eval("properties.v = 3"); // the same number: no change
    EXPECT_EQ(Eval("return properties:is_changed('v')"), "false");
    Eval("properties.b = true");
    User().ClearChanged();
    Eval("properties.b = 1"); // a number where a bool was: new kind, marked
    // As floats, true and 1 are both 1.0; the mark comes from the change of kind, not of number.
    EXPECT_EQ(User().FindProperty("b")->GetKind(), LubePropertyKind::Scalar);
    EXPECT_EQ(Eval("return properties:is_changed('b')"), "true");
    EXPECT_EQ(Eval("return properties:is_changed('missing')"), "false");
    // "is_changed" is a method even where a property of that name exists.
    User().GetProperty("is_changed")->SetBool(true);
    EXPECT_EQ(Eval("return type(properties.is_changed)"), "function");
}

TEST_F(PropertyScripts, Dump)
{
    // Declared before table, so it is destroyed after it and the pointer given to SetTable stays
    // valid.
    CLubeProperties empty;
    lua_State* L = lube->ScriptContext().Thread();
    EXPECT_EQ(empty.Dump(L), "System Properties\n\t*** empty **\n");
    CLubeProperties table;
    table.GetProperty("a")->SetBool(true);
    table.GetProperty("b")->SetText("hi");
    table.GetProperty("c")->SetString(L"wide");
    table.GetProperty("d")->SetTable(&empty);
    table.GetProperty("e");
    table.GetProperty("f")->SetFloat(0.5f);
    // The value is above 2147483647, so a dump that took it as signed would print -294967296.
    table.GetProperty("g")->SetU32(4000000000u);
    EXPECT_EQ(table.Dump(L), "System Properties\n\ta = true\n\tb = \"hi\"\n\tc = L\"wide\"\n\td = [more properties]\n"
                             "\te = [unset]\n\tf = 0.5\n\tg = 4000000000\n");
    EXPECT_EQ(Eval("return tostring(properties)"), "System Properties\n\ttooltip = [more properties]\n");
}

TEST(PropertyValues, ConversionsAndEquality)
{
    struct Case {
        const char* what;
        // Lambdas without captures convert to this plain function pointer.
        void (*set)(CLubeProperty&);
        uint32_t u32;
        int32_t s32;
        float f;
        bool b;
        uint8_t u8;
    };
    // Integers come from a scalar by cutting toward zero: -3.75 gives -3, which is 0xFFFFFFFD
    // unsigned, with low byte 0xFD. Text is parsed by the type asked for, so "2.5e1" is 2 as an
    // integer but 25 as a float. GetBool is false even for the text "1", and a wide string
    // converts to zero throughout.
    const Case cases[] = {
        {"none", [](CLubeProperty&) {}, 0, 0, 0.0f, false, 0},
        {"u32", [](CLubeProperty& p) { p.SetU32(0x1234u); }, 0x1234u, 0x1234, 4660.0f, true, 0x34},
        {"s32", [](CLubeProperty& p) { p.SetS32(-2); }, 0xFFFFFFFEu, -2, -2.0f, true, 0xFE},
        {"scalar", [](CLubeProperty& p) { p.SetFloat(0.5f); }, 0, 0, 0.5f, true, 0},
        {"scalar truncates", [](CLubeProperty& p) { p.SetDouble(-3.75); }, 0xFFFFFFFDu, -3, -3.75f, true, 0xFD},
        {"text 1", [](CLubeProperty& p) { p.SetText("1"); }, 1, 1, 1.0f, false, 1},
        {"text signed", [](CLubeProperty& p) { p.SetText("  +42abc"); }, 42, 42, 42.0f, false, 42},
        {"text fraction", [](CLubeProperty& p) { p.SetText("2.5e1"); }, 2, 2, 25.0f, false, 2},
        {"text none", [](CLubeProperty& p) { p.SetText("x"); }, 0, 0, 0.0f, false, 0},
        {"null text", [](CLubeProperty& p) { p.SetText(nullptr); }, 0, 0, 0.0f, false, 0},
        {"bool", [](CLubeProperty& p) { p.SetBool(true); }, 1, 1, 1.0f, true, 1},
        {"string", [](CLubeProperty& p) { p.SetString(L"7"); }, 0, 0, 0.0f, false, 0},
    };
    for (const Case& c : cases) {
        CLubeProperty p;
        c.set(p);
        EXPECT_EQ(p.GetU32(), c.u32) << c.what;
        EXPECT_EQ(p.GetS32(), c.s32) << c.what;
        EXPECT_EQ(p.GetFloat(), c.f) << c.what;
        EXPECT_EQ(p.GetBool(), c.b) << c.what;
        EXPECT_EQ(p.GetU8(), c.u8) << c.what;
    }
    CLubeProperty p;
    p.SetText("abc");
    EXPECT_TRUE(p.EqualsText("abc"));
    EXPECT_FALSE(p.EqualsText(nullptr));
    // Text and wide string are separate kinds: equal letters do not match across them, and GetText
    // gives null once the property holds a wide string.
    EXPECT_FALSE(p.EqualsString(L"abc"));
    p.SetString(L"abc");
    EXPECT_TRUE(p.EqualsString(L"abc"));
    EXPECT_EQ(p.GetText(), nullptr);
    p.ClearChanged();
    p.SetString(L"abc");
    EXPECT_FALSE(p.IsChanged());
    p.MarkChanged();
    EXPECT_TRUE(p.IsChanged());
    CLubeProperties nested;
    p.SetTable(&nested);
    p.ClearChanged();
    p.MarkChanged(); // a nested table's own entry carries no mark
    EXPECT_FALSE(p.IsChanged());
}

} // namespace
