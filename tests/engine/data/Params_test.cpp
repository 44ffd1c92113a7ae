/*
 * Checks the reading of typed values from plain text: keys followed by a value on the same line,
 * and bare lists of values converted into a block of 32-bit words. Much of it concerns the output
 * of a failed call, which must stay as it was.
 */
#include "engine/data/Params.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace {

// The lines vary in form: a key alone, several spaces, a tab, \r\n, an empty list part, a number
// with a tail, and a last line without a line end.
const char* kParams = "CCardActor\n"
                      "SPEEDY 99\n"
                      "Speed   12.5 units\r\n"
                      "Name\tFire Dragon\n"
                      "Colours red, green,,blue\n"
                      "Scale -0.25e1x\n"
                      "Label none\n"
                      "Last";

TEST(Params, GetStringFindsWholeWords)
{
    struct Case {
        const char* key;
        bool found;
        const char* value;
    } cases[] = {
        {"Speed", true, "12.5 units"}, // not "SPEEDY": case matters and whole words only
        {"SPEED", false, ""},          // only a part of "SPEEDY"
        {"peed", false, ""},           // inside a word
        {"Name", true, "Fire Dragon"},
        {"Last", true, ""}, // the key at the very end of the text
        {"CCardActor", true, ""},
        {"Missing", false, ""},
    };
    for (const Case& c : cases) {
        std::string out = "unchanged";
        EXPECT_EQ(qv_Params_GetString(kParams, c.key, out), c.found) << c.key;
        EXPECT_EQ(out, c.found ? c.value : "unchanged") << c.key;
    }
    std::string out;
    EXPECT_FALSE(qv_Params_GetString(nullptr, "Speed", out));
    EXPECT_FALSE(qv_Params_GetString(kParams, "", out));
}

TEST(Params, GetFloatAndGetList)
{
    // A key that exists counts as found even when no number follows: "none" and a missing value
    // both give 0. For Scale the number ends at the x, so -0.25e1 gives -2.5.
    struct Case {
        const char* key;
        bool found;
        float value; // 777 when out must stay unchanged
    } cases[] = {{"Speed", true, 12.5f}, {"Scale", true, -2.5f}, {"Label", true, 0.0f}, {"Last", true, 0.0f}, {"Nope", false, 777.0f}};
    for (const Case& c : cases) {
        float out = 777.0f;
        EXPECT_EQ(qv_Params_GetFloat(kParams, c.key, out), c.found) << c.key;
        EXPECT_FLOAT_EQ(out, c.value) << c.key;
    }
    std::vector<std::string> list = {"old"};
    // Commas and spaces both separate, and the empty part between two commas is dropped. The
    // result replaces "old" instead of being added to it.
    EXPECT_TRUE(qv_Params_GetList(kParams, "Colours", list));
    EXPECT_EQ(list, (std::vector<std::string>{"red", "green", "blue"}));
    EXPECT_TRUE(qv_Params_GetList(kParams, "Name", list));
    EXPECT_EQ(list, (std::vector<std::string>{"Fire", "Dragon"}));
    list = {"old"};
    EXPECT_FALSE(qv_Params_GetList(kParams, "Nope", list));
    EXPECT_EQ(list, (std::vector<std::string>{"old"}));
}

TEST(Params, ParseValueList)
{
    // The count must match exactly, and one bad value refuses the whole list. INT stops at
    // 2147483647, BOOL stores 5 as 1, and empty text fails even when 0 values are wanted.
    struct Case {
        const char* text;
        int count;
        int kind;
        bool ok;
        std::vector<int32_t> ints; // bool and int results
        std::vector<float> floats; // float results
    } cases[] = {
        {"1 0 0 1", 4, QV_VALUE_FLOAT, true, {}, {1, 0, 0, 1}},
        {"0.5,-2.25e1\n+3", 3, QV_VALUE_FLOAT, true, {}, {0.5f, -22.5f, 3}},
        {"1 2", 3, QV_VALUE_FLOAT, false, {}, {}},     // too few
        {"1 2 3 4", 3, QV_VALUE_FLOAT, false, {}, {}}, // too many
        {"1 two", 2, QV_VALUE_FLOAT, false, {}, {}},
        {"1.5f", 1, QV_VALUE_FLOAT, false, {}, {}}, // not a whole number
        {"inf", 1, QV_VALUE_FLOAT, false, {}, {}},
        {"-7, 2147483647", 2, QV_VALUE_INT, true, {-7, 2147483647}, {}},
        {"2147483648", 1, QV_VALUE_INT, false, {}, {}},
        {"1.5", 1, QV_VALUE_INT, false, {}, {}},
        {"TRUE false 0 5", 4, QV_VALUE_BOOL, true, {1, 0, 0, 1}, {}},
        {"yes", 1, QV_VALUE_BOOL, false, {}, {}},
        {"1", 1, QV_VALUE_STRING, false, {}, {}},
        {"1", 1, QV_VALUE_TEXTURE, false, {}, {}},
        {"1", 1, QV_VALUE_OTHER, false, {}, {}},
        {"", 0, QV_VALUE_INT, false, {}, {}},
    };
    for (const Case& c : cases) {
        uint32_t buffer[4] = {0xDEADBEEF, 0xDEADBEEF, 0xDEADBEEF, 0xDEADBEEF};
        EXPECT_EQ(qv_ParseValueList(c.text, c.count, c.kind, buffer), c.ok) << c.text;
        if (!c.ok) {
            // For "1 two" the first value is good, yet word 0 must stay untouched, so nothing may
            // be written before the whole list has been read.
            EXPECT_EQ(buffer[0], 0xDEADBEEFu) << c.text; // untouched on failure
            continue;
        }
        for (size_t i = 0; i < c.ints.size(); ++i) EXPECT_EQ(int32_t(buffer[i]), c.ints[i]) << c.text;
        for (size_t i = 0; i < c.floats.size(); ++i) {
            float f;
            // memcpy reads the bits of the word as a float without breaking the aliasing rules.
            std::memcpy(&f, &buffer[i], 4);
            EXPECT_FLOAT_EQ(f, c.floats[i]) << c.text;
        }
    }
    EXPECT_FALSE(qv_ParseValueList(nullptr, 1, QV_VALUE_INT, nullptr));
    EXPECT_EQ(qv_ValueKindOfType(3), QV_VALUE_FLOAT);
    // Here 18 maps to itself, while 19 and -1 lie outside the range and become OTHER.
    EXPECT_EQ(qv_ValueKindOfType(18), 18);
    EXPECT_EQ(qv_ValueKindOfType(19), QV_VALUE_OTHER);
    EXPECT_EQ(qv_ValueKindOfType(-1), QV_VALUE_OTHER);
}

} // namespace
