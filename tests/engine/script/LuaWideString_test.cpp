// The "widestr" script type: construction, concatenation, sub, upper, comparisons and the refusal
// of arithmetic, calls and field access.
#include "engine/script/Lua.h"
#include "engine/script/LuaStack.h"
#include "engine/script/LuaWideString.h"

#include "LuaRunChunk.h"

#include <gtest/gtest.h>

#include <lua.hpp>

#include <string>

namespace {

// Gives each test its own machine, so globals such as w and u do not carry over. Run returns the
// chunk's results as text joined by commas, or a text starting with "ERR:" when it fails.
class LuaWideStringTest : public ::testing::Test {
protected:
    std::string Run(const std::string& code)
    {
        return qvtest::RunChunk(machine, code);
    }

    QV::CLua machine;
};

TEST_F(LuaWideStringTest, OperationsGiveTheirTexts)
{
    struct Case {
        const char* code;
        const char* expected; // exact, or "ERR:" and a text the message holds
    };
    // Some results are easy to misread. Joining nil or a table appends the UNKNOWN marker, but
    // constructing from one gives an empty text of length 0. sub replaces the first match: 'aXbX'
    // with X changed to 5 becomes a5bX. An empty search or an empty replacement returns the text
    // unchanged, so an empty replacement does not delete the match. The last three cases take
    // metamethods from the metatable to hand them operands of the wrong type.
    const Case cases[] = {
        {"return T == widestr", "true"},
        {"return widestr('abc') .. 'd'", "abcd"},
        {"return 'd' .. widestr('abc')", "dabc"},
        {"return widestr('abc') .. nil", "abc**UNKNOWN**"},
        {"return widestr('abc') .. {}", "abc**UNKNOWN**"},
        {"return widestr('abc') .. ''", "abc"},
        {"local w = widestr('ab') return w .. w", "abab"},
        {"return widestr('ab') .. widestr('cd')", "abcd"},
        {"return widestr('x') .. 5, 5 .. widestr('x')", "x5,5x"},
        {"return widestr('x') .. true", "xtrue"},
        {"return widestr(12), widestr(true), widestr(false)", "12,true,false"},
        {"return widestr({}):len(), widestr():len(), widestr(nil):len()", "0,0,0"},
        {"return widestr(widestr('copy'))", "copy"},
        {"return widestr('aXbX'):sub('X', 5)", "a5bX"},
        {"return widestr('aXbX'):sub('X', widestr('yy'))", "ayybX"},
        {"return widestr('aXbX'):sub('', 'q'), widestr('aXbX'):sub('X', '')", "aXbX,aXbX"},
        {"return widestr('abc'):sub('zz', 'q')", "abc"},
        {"return widestr('abc'):sub({}, 'q')", "ERR:widestr:sub - Bad search parameter, expected string."},
        {"return widestr('abc'):sub('a', {})",
         "ERR:widestr:sub - Bad replacement parameter, expected string, number or bool."},
        {"return widestr('abc'):upper()", "ABC"},
        {"return widestr('abc'):len(), #widestr('abc')", "3,3"},
        {"return widestr('abc'):tostring() == 'abc', type(widestr('abc'):tostring())", "true,string"},
        {"return widestr('a') < widestr('b'), widestr('b') < widestr('a'), widestr('a') <= widestr('a')",
         "true,false,true"},
        {"return widestr('same') == widestr('same'), widestr('a') == widestr('b')", "true,false"},
        {"return type(widestr('a').upper)", "function"},
        {"return widestr('a').field", "ERR:Attempted non_numeric index on string object"},
        {"return widestr('a')[1]", "ERR:Attempted non_numeric index on string object"},
        {"local w = widestr('a') w.k = 1", "ERR:Attempted new index on string object"},
        {"return widestr('a')()", "ERR:Attempted call on string object"},
        {"return widestr('a') + 1", "ERR:Attempted addition on string object"},
        {"return 1 + widestr('a')", "ERR:Attempted addition on string object"},
        {"return widestr('a') - 1", "ERR:Attempted subtract on string object"},
        {"return widestr('a') / 1", "ERR:Attempted division on string object"},
        {"return widestr('a') % 1", "ERR:Attempted modulous on string object"},
        {"return widestr('a') * 1", "ERR:Attempted multiply on string object"},
        {"return widestr('a') ^ 1", "ERR:Attempted POW on string object"},
        {"return -widestr('a')", "ERR:Attempted unary minus on string object"},
        {"return getmetatable(widestr('a')).__lt(widestr('a'), nil)", "ERR:expected a widestr to compare with"},
        {"return getmetatable(widestr('a')).__eq(qvV3(), widestr('a'))", "ERR:expected a widestr to compare with"},
        {"return getmetatable(widestr('a')).__len(qvV3())", "ERR:Attempt to call null object"},
    };
    for (const Case& c : cases) {
        const std::string result = Run(c.code);
        const std::string expected = c.expected;
        // Searching backwards from position 0 is a prefix test. For failures, the rest of the
        // expected text may stand anywhere in the message.
        if (expected.rfind("ERR:", 0) == 0) {
            EXPECT_EQ(result.rfind("ERR:", 0), 0u) << c.code << " gave " << result;
            EXPECT_NE(result.find(expected.substr(4)), std::string::npos) << c.code << " gave " << result;
        } else {
            EXPECT_EQ(result, expected) << c.code;
        }
    }
}

TEST_F(LuaWideStringTest, WideTextCrossesTheValueStack)
{
    lua_State* L = machine.Thread();
    QV::CLuaStack stack(L);
    // Six characters: c, a, f, U+00E9, a space and U+20AC. The length counts characters, and
    // joining '!' makes it 7.
    stack.PushWideStringAsWidestr(L"caf\u00E9 \u20AC");
    lua_setglobal(L, "w");
    // Characters above 255 narrow to 0xA4; Latin-1 ones keep their byte.
    EXPECT_EQ(Run("return w:tostring()"), std::string("caf\xE9 \xA4"));
    EXPECT_EQ(Run("return w:len()"), "6");
    EXPECT_EQ(Run("return (w .. '!'):len()"), "7");

    lua_settop(L, 0);
    lua_getglobal(L, "w");
    std::wstring text;
    // On success the argument is taken off the stack. On nil, below, the call returns false and
    // leaves both the stack and text as they were.
    EXPECT_TRUE(qv_Lua_WidestrFromArgument(text, stack));
    EXPECT_EQ(text, L"caf\u00E9 \u20AC");
    EXPECT_EQ(lua_gettop(L), 0);
    lua_pushnil(L);
    text = L"kept";
    EXPECT_FALSE(qv_Lua_WidestrFromArgument(text, stack));
    EXPECT_EQ(text, L"kept");
    EXPECT_EQ(lua_gettop(L), 1);
    // The boolean goes above the refused nil, which is then removed, so the boolean becomes the
    // argument read next. The text-only function refuses it and leaves it in place, and the
    // general one then converts it to "true".
    lua_pushboolean(L, 1);
    lua_remove(L, 1);
    EXPECT_FALSE(qv_Lua_WidestrFromTextArgument(text, stack));
    EXPECT_TRUE(qv_Lua_WidestrFromArgument(text, stack));
    EXPECT_EQ(text, L"true");
}

TEST_F(LuaWideStringTest, UpperUsesTheEngineCaseTable)
{
    lua_State* L = machine.Thread();
    QV::CLuaStack stack(L);
    // Twelve characters. The sharp s counts as one before and after, so a mapping to two letters
    // would give 13 and fail the length check.
    stack.PushWideStringAsWidestr(L"stra\u00DFe \u00E9t\u00E9 \u0436");
    lua_setglobal(L, "w");
    ASSERT_EQ(Run("u = w:upper() return u:len()"), "12");
    lua_getglobal(L, "u");
    std::wstring* text = nullptr;
    // Read natively because tostring would narrow U+0416 to 0xA4 and hide the result.
    ASSERT_TRUE(stack.GetAtWidestr(0, &text));
    // The same whatever the process locale.
    EXPECT_EQ(text->substr(0, 4), L"STRA");
    // Position 7 is the first accented letter; the sharp s, the e and the space at positions 4 to
    // 6 are not compared.
    EXPECT_EQ(text->substr(7), std::wstring(L"\u00C9T\u00C9 \u0416"));
}

} // namespace
