/*
 * Runs a table of script texts through ReadPowerToughnessShortcut and compares what it read with
 * the expected result. A text that matches carries an amount pair and whether that pair goes to
 * the source's parent or to the source itself. A text that does not match has to come back with
 * present false.
 */
#include "rules/duel/PowerToughnessShortcut.h"

#include <gtest/gtest.h>

namespace {

using namespace VOR;

// Only a whole script of the two forms, with whole-number amounts, is a shortcut; anything a
// script could do besides (another statement, a comment, another reading of the source, a number
// that is no whole one) runs as written.
TEST(PowerToughnessShortcut, ReadsOnlyTheWholeScriptOfItsTwoForms)
{
    // Space between tokens is free: "- 3 , 10 ) ;" reads as -3 and 10, semicolon included. The
    // refusals are near misses, such as 12345, which is whole but too long, or --2, where Lua
    // starts a comment.
    struct Case {
        const char* text;
        bool present;
        bool ofParent;
        int32_t power, toughness;
    } cases[] = {
        {"AddPowerToughness(EffectSource():GetParent(), 2, 0)", true, true, 2, 0},
        {"\n      AddPowerToughness(EffectSource():GetParent(), 1, 2)\n    ", true, true, 1, 2},
        {"AddPowerToughness ( EffectSource ( ) : GetParent ( ) , - 3 , 10 ) ;", true, true, -3, 10},
        {"AddPowerToughness(EffectSource(), 1, 1)", true, false, 1, 1},
        {"AddPowerToughness(EffectSource(), 0, -1)\t", true, false, 0, -1},
        {"AddPowerToughness(EffectSource():GetParent(), 2, 0) -- +2/+0", false, false, 0, 0},
        {"AddPowerToughness(EffectSource():GetParent(), 2, 0) AddPowerToughness(EffectSource(), 1, 1)", false, false, 0, 0},
        {"AddPowerToughness(EffectSource():GetParent(), 2.5, 0)", false, false, 0, 0},
        {"AddPowerToughness(EffectSource():GetParent(), 2e1, 0)", false, false, 0, 0},
        {"AddPowerToughness(EffectSource():GetParent(), 0x2, 0)", false, false, 0, 0},
        {"AddPowerToughness(EffectSource():GetParent(), 12345, 0)", false, false, 0, 0},
        {"AddPowerToughness(EffectSource():GetParent(), --2, 0)", false, false, 0, 0},
        {"AddPowerToughness(EffectSource():GetParentPlayer(), 2, 0)", false, false, 0, 0},
        {"AddPowerToughness(EffectSourceLKI(), 2, 0)", false, false, 0, 0},
        {"AddPowerToughness(EffectSource():GetParent(), X, 0)", false, false, 0, 0},
        {"AddPowerToughness(EffectSource():GetParent(), 2)", false, false, 0, 0},
        {"AddPowerToughnessBoth(EffectSource(), 2, 0)", false, false, 0, 0},
        {"local x = 1 AddPowerToughness(EffectSource(), 2, 0)", false, false, 0, 0},
        {"", false, false, 0, 0},
    };
    for (const Case& c : cases) {
        const PowerToughnessShortcut read = ReadPowerToughnessShortcut(c.text);
        EXPECT_EQ(read.present, c.present) << c.text;
        // The zeros in a refused case only fill the row. They are not compared, so the test
        // promises nothing about the other members when present is false.
        if (!c.present) continue;
        EXPECT_EQ(read.ofParent, c.ofParent) << c.text;
        EXPECT_EQ(read.power, c.power) << c.text;
        EXPECT_EQ(read.toughness, c.toughness) << c.text;
    }
}

} // namespace
