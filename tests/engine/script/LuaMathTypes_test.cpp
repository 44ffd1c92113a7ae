// The maths script types: component keys, arithmetic, colours read back times 255, matrix rows as
// references into the matrix and the "A then B" products.
#include "engine/script/Lua.h"
#include "engine/script/LuaMathTypes.h"
#include "engine/script/LuaStack.h"

#include "LuaRunChunk.h"

#include <gtest/gtest.h>

#include <lua.hpp>

#include <string>

namespace {

// Every TEST_F builds a fresh fixture, so no script global passes from one test to another. The
// cases inside one table do share this machine, which is why their chunks keep their values in
// locals.
class LuaMathTypesTest : public ::testing::Test {
protected:
    // The chunk's results joined by "," (tostring of each), or "ERR:" and the message.
    std::string Run(const std::string& code)
    {
        // RunChunk clears the thread's stack before and after the chunk, so a value pushed from
        // C++ has to be stored in a global before Run is called.
        return qvtest::RunChunk(machine, code);
    }

    QV::CLua machine;
};

struct Case {
    std::string code;
    std::string expected; // "ERR:" + a text the message contains, or the exact results
};

// Compares in one of two ways, chosen by the expected text. A plain text must equal the joined
// results exactly. A text starting with "ERR:" asks for a failure whose message contains the rest,
// so "ERR:\nInvalid index\n" also accepts a message with a chunk position in front of it.
void Check(const std::string& result, const Case& c)
{
    const std::string& expected = c.expected;
    // rfind with position 0 can match only at the start, so this is a "starts with" test. A result
    // that merely contains "ERR:" further on does not count as a failure.
    if (expected.rfind("ERR:", 0) == 0) {
        EXPECT_EQ(result.rfind("ERR:", 0), 0u) << c.code << " gave " << result;
        // substr(4) drops the four characters of "ERR:". What follows is searched for as it
        // stands, including a leading space or line break.
        EXPECT_NE(result.find(expected.substr(4)), std::string::npos) << c.code << " gave " << result;
    } else {
        EXPECT_EQ(result, expected) << c.code;
    }
}

TEST_F(LuaMathTypesTest, VectorKeysAndArithmetic)
{
    // Components answer to x, y, z, w in either case, to the numbers from 1, and to the same
    // numbers as strings. Index 0, an index past the last component and a joined key such as "xy"
    // all raise. Components are single precision, which shows once tostring prints more digits:
    // (3, 0, 4) has length 5, so NormInto gives 0.6 and 0.8, read back as 0.60000002384186 and
    // 0.80000001192093. The last case shows that two vectors with equal components still compare
    // as different.
    const Case cases[] = {
        {"local v = qvV3(1, 2, 3) return v.x, v[1], v['1'], v.Z, v.y", "1,1,1,3,2"},
        {"local v = qvV3(1, 2, 3) return v[0]", "ERR:\nInvalid index\n"},
        {"local v = qvV3(1, 2, 3) return v[4]", "ERR:\nInvalid index\n"},
        {"local v = qvV3(1, 2, 3) return v.xy", "ERR:\nInvalid index\n"},
        {"local v = qvV2(1, 2) return v.z", "ERR:\nInvalid index\n"},
        {"local v = qvV4() return v.x, v.y, v.z, v.w, v.W, v[4]", "0,0,0,1,1,1"},
        {"local v = qvV3(1, 2, 3) v.y = 7 v[3] = 9 return v.y, v.z", "7,9"},
        {"local v = qvV3(1, 2, 3) local a, b = 2 * v, v * 2 return a.x == b.x and a.y == b.y and a.z == b.z, a.z",
         "true,6"},
        {"return 2 / qvV3(1, 2, 3)", "ERR:Invalid operation, qvV3 cannot be divisor"},
        {"return 2 / qvV2(1, 2)", "ERR:Invalid operation, qvV2 cannot be divisor"},
        {"return 2 / qvV4(1, 2, 3, 4)", "ERR:Invalid operation qvV4 cannot be divisor"},
        {"local h = qvV3(2, 4, 6) / 2 return h.x, h.y, h.z", "1,2,3"},
        {"local s = qvV3(1, 2, 3) + qvV3(10, 20, 30) return s.x, s.z", "11,33"},
        {"local d = qvV2(5, 5) - qvV2(1, 2) return d.x, d.y", "4,3"},
        {"local n = -qvV3(1, -2, 3) return n.x, n.y, n.z", "-1,2,-3"},
        {"return tostring(qvV2(1, 2.5))", "1.00000000,2.50000000"},
        {"return tostring(qvV4(1, 2, 3, 4))", "1.00000000,2.00000000,3.00000000,4.00000000"},
        {"return qvV3(1, 2, 3) * qvV3(1, 1, 1)", "ERR: parameter mismatch or too few parameters [expected qvScalar]"},
        {"return 1 + qvV3(1, 2, 3)", "ERR: parameter mismatch or too few parameters [expected qvScalar]"},
        {"local v = qvV3(3, 0, 4) return v:Length(), v:LengthSq()", "5,25"},
        {"local v = qvV3(3, 0, 4) v:NormInto() return v.x, v.z", "0.60000002384186,0.80000001192093"},
        {"local v = qvV3(1, 2, 3) v:ScaleInto(2) v:InvScaleInto(4) return v.x, v.y, v.z", "0.5,1,1.5"},
        {"return qvV3(1, 2, 3):Dot(qvV3(4, 5, 6))", "32"},
        {"local c = qvV3(1, 0, 0):Cross(qvV3(0, 1, 0)) return c.x, c.y, c.z", "0,0,1"},
        {"local a = qvV3(1, 2, 3) local b = qvV3(a) b.x = 9 return a.x, b.x", "1,9"},
        {"return qvV3 ~= qvV2 and qvV3(1,2,3) ~= qvV3(1,2,3)", "true"},
    };
    for (const Case& c : cases) Check(Run(c.code), c);
}

TEST_F(LuaMathTypesTest, ColourChannels)
{
    // A channel reads back times 255, whichever scale it was written in. Writing 0.5 gives 127.5
    // and writing 1 gives 255, so these count as fractions, while 128 reads back as 128. The
    // constructor follows the same rule: in (255, 128, 0, 1) both the 255 and the final 1 read
    // back as 255. A colour made without arguments is black with full alpha.
    const Case cases[] = {
        {"return tostring(qvColour(1, 0, 0, 1))", "255,  0,  0,255"},
        {"local c = qvColour() return c.r, c.G, c.b, c.A", "0,0,0,255"},
        {"local c = qvColour() c.r = 128 return c.r", "128"},
        {"local c = qvColour() c.g = 0.5 return c.g", "127.5"},
        {"local c = qvColour() c.b = 1 return c.b", "255"},
        {"local c = qvColour() return c.x", "ERR:\nInvalid index\n"},
        {"local c = qvColour() return c[1]", "ERR:\nInvalid index\n"},
        {"local c = qvColour(255, 128, 0, 1) return c.r, c.b, c.a", "255,0,255"},
    };
    for (const Case& c : cases) Check(Run(c.code), c);
}

TEST_F(LuaMathTypesTest, MatrixRowsAndProducts)
{
    // n: a quarter turn about z followed by a move of (10, 0, 0).
    const std::string setup =
        "local m = qvM34() "
        "local n = qvM34(qvV3(0, 1, 0), qvV3(-1, 0, 0), qvV3(0, 0, 1), qvV3(10, 0, 0)) ";
    // R1 to R3 are the turned axes and R4 is the position, so a point p maps to p.x*R1 + p.y*R2 +
    // p.z*R3 + R4, and the VApply forms leave R4 out. Through n, (1, 2, 3) becomes (-2, 1, 3) +
    // (10, 0, 0) = (8, 1, 3), which InvApplyV3 takes back. PreMultiply(n) gives the same position
    // as m * n, and PostMultiply(n) the same as n * m. The setup text makes new matrices for each
    // chunk, so a changed m does not reach the next case.
    const Case cases[] = {
        {"local m = qvM34() return m.R1.x, m.R2.y, m.r3.z, m.R4.x", "1,1,1,0"},
        {"local m = qvM34() m.R4.x = 5 return m.R4.x", "5"},
        {"local m = qvM34() local p = m.R4 p.y = 3 return m.R4.y", "3"},
        {"local m = qvM34() m.R2 = qvV3(0, 2, 0) return m.R2.y", "2"},
        {"local m = qvM34() return m.R5", "ERR:\nInvalid index for qvM34\n"},
        {"local m = qvM34() return m.x", "ERR:\nInvalid index for qvM34\n"},
        {"local m = qvM34() return m.R11", "ERR:\nInvalid index for qvM34\n"},
        {"return tostring(qvM34())",
         "1.00000000,0.00000000,0.00000000\n0.00000000,1.00000000,0.00000000\n"
         "0.00000000,0.00000000,1.00000000\n0.00000000,0.00000000,0.00000000\n"},
        // a point through n: (1, 0, 0) turns to (0, 1, 0) and moves to (10, 1, 0)
        {setup + "local p = n:ApplyV3(qvV3(1, 0, 0)) return p.x, p.y, p.z", "10,1,0"},
        {setup + "local d = n:VApplyV3(qvV3(1, 0, 0)) return d.x, d.y, d.z", "0,1,0"},
        {setup + "local p = n:InvApplyV3(n:ApplyV3(qvV3(1, 2, 3))) return p.x, p.y, p.z", "1,2,3"},
        {setup + "local d = n:InvVApplyV3(n:VApplyV3(qvV3(1, 2, 3))) return d.x, d.y, d.z", "1,2,3"},
        {setup + "local v = qvV3(1, 0, 0) n:ApplyV3Into(v) return v.x, v.y", "10,1"},
        // m * n is n then m: n's position (10, 0, 0) moved by m's (1, 0, 0); m is unchanged
        {setup + "m.R4.x = 1 local r = m * n return r.R4.x, r.R4.y, m.R4.x", "11,0,1"},
        // n * m is m then n: m's position (1, 0, 0) turned to (0, 1, 0) and moved by (10, 0, 0)
        {setup + "m.R4.x = 1 local r = n * m return r.R4.x, r.R4.y", "10,1"},
        {setup + "m.R4.x = 1 m:PostMultiply(n) return m.R4.x, m.R4.y", "10,1"},
        {setup + "m.R4.x = 1 m:PreMultiply(n) return m.R4.x, m.R4.y", "11,0"},
        {setup + "local r = m:Multiply(n) return r.R1.y", "1"},
        {setup + "n:ApplyV3Into(nil)", "ERR:expected a qvV3"},
        {"return qvM34() * 2", "ERR: parameter mismatch or too few parameters"},
    };
    for (const Case& c : cases) Check(Run(c.code), c);
}

TEST_F(LuaMathTypesTest, ReferencePushesAliasNativeStorage)
{
    // The pushed value refers to this variable and holds no copy, so the variable has to stay
    // alive for as long as a script uses "pos".
    qvV3 position{1, 2, 3};
    QV::CLuaStack stack(machine.Thread());
    stack.PushV3Ref(position);
    // lua_setglobal pops the reference and keeps it under a name, out of reach of the stack
    // clearing in Run.
    lua_setglobal(machine.Thread(), "pos");
    EXPECT_EQ(Run("pos.y = 20 return pos.x"), "1");
    // The script's write arrives in the C++ variable itself, while x, which it only read, is still
    // 1.
    EXPECT_EQ(position.y, 20.0f);

    qvM34 m{};
    // The first matrix is applied first. Its position (1, 2, 3) goes through the quarter turn as
    // 1*(0, 1, 0) + 2*(-1, 0, 0) + 3*(0, 0, 1) = (-2, 1, 3). In the other order the position would
    // stay (1, 2, 3), so the checks on P settle the order.
    qv_Lua_M34Then(qvM34{{1, 0, 0}, {0, 1, 0}, {0, 0, 1}, {1, 2, 3}}, qvM34{{0, 1, 0}, {-1, 0, 0}, {0, 0, 1}, {0, 0, 0}}, m);
    EXPECT_FLOAT_EQ(m.P.x, -2.0f);
    EXPECT_FLOAT_EQ(m.P.y, 1.0f);
    // The first row (1, 0, 0) is turned to (0, 1, 0), which shows that the axes are combined as
    // well as the position.
    EXPECT_FLOAT_EQ(m.X.y, 1.0f);
}

} // namespace
