/*
 * Checks the native handle to a Lua table from both sides: native functions bind it to a script
 * argument and read its fields, and native writes are read back by scripts. Within a test, the
 * stack object and the raw API calls work on the same Lua state. A script run clears that stack
 * first, so values meant for native code are left there as results or published as globals.
 */
#include "engine/script/LuaTable.h"

#include "LuaTestUtil.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

namespace {

using qvtest::RaisedText;

class LuaTableTest : public ::testing::Test, public qvtest::ScriptFixture {
protected:
    QV::CLuaStack stack{L};
};

TEST_F(LuaTableTest, BindTakesTheTableArgument)
{
    float values[4] = {};
    size_t length = 0;
    int left = -1;
    Bind("take", [&](IStack& s) {
        // The downcast holds because the fixture's Thunk passes a CLuaStack to each bound body.
        QV::CLuaTable table(static_cast<QV::CLuaStack*>(&s));
        table.Bind(s);
        length = table.Length();
        for (int i = 0; i < 4; ++i) values[i] = table[i + 1];
        left = s.Size();
        return 0;
    });
    ASSERT_EQ(RunScript("take({0.5, 1.5, 2.5, 3.5}, 'next')"), 0) << lastError;
    EXPECT_EQ(length, 4u);
    EXPECT_EQ(values[0], 0.5f);
    EXPECT_EQ(values[3], 3.5f);
    EXPECT_EQ(left, 1); // only the following argument remains

    struct Case {
        const char* code;
        const char* message;
    };
    Bind("bind_only", [&](IStack& s) {
        QV::CLuaTable table(static_cast<QV::CLuaStack*>(&s));
        table.Bind(s);
        return 0;
    });
    Bind("read_int", [&](IStack& s) {
        QV::CLuaTable table(static_cast<QV::CLuaStack*>(&s));
        table.Bind(s);
        s.PushS32(table["n"]);
        return 1;
    });
    // The first two fail while binding, the last two while converting table["n"]: a text and an
    // absent field raise the same message.
    const Case cases[] = {
        {"bind_only(5)", "expected table"},
        {"bind_only()", "expected table"},
        {"read_int({n = 'x'})", " parameter mismatch or too few parameters [expected qvS32]"},
        {"read_int({})", " parameter mismatch or too few parameters [expected qvS32]"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.code);
        EXPECT_NE(RunScript(c.code), 0);
        EXPECT_EQ(lastError, RaisedText(c.message));
    }
    EXPECT_EQ(Number("read_int({n = 12})"), 12);
}

TEST_F(LuaTableTest, FieldsWriteThroughAndHandlesStayBound)
{
    QV::CLuaTable table(&stack);
    EXPECT_FALSE(table.IsBound());
    EXPECT_EQ(table.Length(), 0u); // a new, empty table
    table["count"] = int32_t{7};
    table["flag"] = true;
    // The value has all 32 bits set and is read back as a signed number, so the script sees -1 and
    // not 4294967295.
    table[1] = uint32_t{4294967295u};
    EXPECT_TRUE(table.IsBound());
    lua_settop(L, 0);
    QV::CLuaTable::PushFor(stack, table);
    lua_setglobal(L, "t");
    EXPECT_EQ(Number("t.count"), 7);
    EXPECT_EQ(Number("t[1]"), -1);
    ASSERT_EQ(RunScript("t.name = 'seen'; t.sub = { x = 3 }; t.num = 5"), 0);
    EXPECT_STREQ(static_cast<const char*>(table["name"]), "seen");
    EXPECT_TRUE(static_cast<bool>(table["flag"]));
    EXPECT_FALSE(static_cast<bool>(table["absent"])); // presence is tested first
    EXPECT_TRUE(QV::CLuaTable::IsNumber(table["num"]));
    EXPECT_FALSE(QV::CLuaTable::HasKey(table["absent"]));

    QV::CLuaTable sub(&stack);
    sub.SetTable(table["sub"]);
    EXPECT_EQ(static_cast<int32_t>(sub["x"]), 3);
    sub.SetTable(table["num"]); // a number is no table: unbound
    EXPECT_FALSE(sub.IsBound());

    QV::CLuaTable copy(table);
    EXPECT_EQ(static_cast<int32_t>(copy["count"]), 7);
    EXPECT_EQ(lua_gettop(L), 0);
}

TEST_F(LuaTableTest, IterationVisitsEveryKeyOnce)
{
    QV::CLuaTable table(&stack);
    EXPECT_EQ(table.FirstKey().GetKind(), QV::CLuaKey::KIND_NONE);
    // The one result requested stays on the stack, where Bind picks it up.
    ASSERT_EQ(RunScript("return { a = 1, [2] = 'b', c = true }", 1), 0);
    table.Bind(stack);
    std::set<std::string> seen;
    int visits = 0;
    for (QV::CLuaKey key = table.FirstKey(); key.GetKind() != QV::CLuaKey::KIND_NONE; QV::CLuaTable::NextKey(key)) {
        ++visits;
        // Number keys become text so that one set holds both kinds: [2] is recorded as "2".
        seen.insert(key.GetKind() == QV::CLuaKey::KIND_TEXT ? key.Text() : std::to_string(key.Number()));
        // Stops a walk that fails to end; the table has three keys.
        ASSERT_LE(visits, 3);
    }
    EXPECT_EQ(visits, 3);
    EXPECT_EQ(seen, (std::set<std::string>{"a", "2", "c"}));
}

TEST_F(LuaTableTest, KeyEquality)
{
    QV::CLuaTable one(&stack), two(&stack);
    // Separate arrays give equal text at different addresses, so equality has to compare
    // characters, not pointers.
    char first[] = "name";
    char second[] = "name";
    EXPECT_EQ(QV::CLuaKey(&one, first), QV::CLuaKey(&one, second));
    EXPECT_NE(QV::CLuaKey(&one, first), QV::CLuaKey(&two, second));
    EXPECT_NE(QV::CLuaKey(&one, first), QV::CLuaKey(&one, int32_t{1}));
    EXPECT_EQ(QV::CLuaKey(&one, int32_t{3}), QV::CLuaKey::FromNumber(&one, 3));
    // A null text makes a key unequal even to an identical one, while two keys built from the
    // table alone match.
    EXPECT_NE(QV::CLuaKey(&one, static_cast<const char*>(nullptr)), QV::CLuaKey(&one, static_cast<const char*>(nullptr)));
    EXPECT_EQ(QV::CLuaKey(&one), QV::CLuaKey(&one));
}

} // namespace
